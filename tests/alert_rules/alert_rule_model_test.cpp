// Alert rules in their stored shape: migration of any shape, the lenient
// words that must survive a round trip, signatures, the save checks and the
// upload split.

#include "features/devices/domain/alert_rule_model.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

using namespace AlertRuleModel;

namespace {

// Parsing throws on malformed text, so a broken fixture fails its test instead of passing as an
// empty rule. The ordered JSON type keeps keys as inserted, which lets the tests compare key order
// as well as content.
OrderedJson json(const char* text) { return OrderedJson::parse(text); }
// The compact form has no spaces and writes an integer as 30 and a double as 30.0, so comparing
// dumps also compares number types.
std::string dump(const OrderedJson& j) { return j.dump(); }

// The variant decides the defaults: without a condition a detector rule gets alarm/isTrue, a
// temperature rule temperature/above. Temperature cases therefore have to pass theirs.
OrderedJson migrated(const char* text, Variant variant = Variant::detector) { return migrateRule(json(text), variant); }

}  // namespace

TEST(AlertRuleModel, ABackendRuleInPascalCaseMigratesAndKeepsItsOwnKeys) {
  const OrderedJson rule =
      migrated(R"({"Id":7,"Condition":{"Metric":"smokeDetected","Value":" 12.5 "},"Extra":{"a":1}})");
  // The incoming keys stay first and untouched, and the normalised lower-case ones are appended
  // after them. On the way the number 7 becomes the text "7", the padded text " 12.5 " becomes the
  // number 12.5, and the missing operator is filled in as isTrue.
  EXPECT_EQ(dump(rule),
            R"({"Id":7,"Condition":{"Metric":"smokeDetected","Value":" 12.5 "},"Extra":{"a":1},)"
            R"("id":"7","name":"","enabled":true,)"
            R"("condition":{"metric":"smokeDetected","operator":"isTrue","value":12.5,"durationMin":null},)"
            R"("actions":{"notify":true,"sms":false,"email":false,"alarm":false,"smsTo":[],"emailTo":[],)"
            R"("notifyUsers":[],"deviceAction":{"enabled":false,"deviceId":"","socketId":"","action":"on"}}})");
}

TEST(AlertRuleModel, MigrationReadsEveryFieldLeniently) {
  // A row compares only the part of the migrated rule found at its path, so it can pin down one
  // field without spelling out all the defaults around it.
  struct Case {
    const char* label;
    Variant variant;
    const char* in;
    const char* path;  // a JSON pointer into the migrated rule
    const char* expected;
  };
  const Variant d = Variant::detector;
  const Variant t = Variant::temperature;
  // Where the backend's split lists are present they win over notifyUsers: the first row loses "x"
  // and puts the id before the address. Words are matched without regard to case and stored in one
  // spelling, and the socket key is built as deviceId:socketId once both are there, so "strip" and
  // 2 give "strip:2".
  const std::vector<Case> cases = {
      {"backend lists join, ids first", d,
       R"({"actions":{"notifyUserIds":["0123456789abcdef"],"notifyEmails":["a@b.io"],"notifyUsers":["x"]}})",
       "/actions/notifyUsers", R"(["0123456789abcdef","a@b.io"])"},
      {"a local list stays", d, R"({"actions":{"notifyUsers":["b@c.io","a@b.io"]}})", "/actions/notifyUsers",
       R"(["b@c.io","a@b.io"])"},
      {"a Pascal NotifyEmails alone counts", d, R"({"Actions":{"NotifyEmails":["a@b.io"]}})", "/actions/notifyUsers",
       R"(["a@b.io"])"},
      {"non-texts in a list: scalars as text, the rest skipped", d,
       R"({"actions":{"smsTo":[491701234,{"a":1},null,["x"],true,"+49"]}})", "/actions/smsTo",
       R"(["491701234","true","+49"])"},
      {"a recipient value that is not a list", d, R"({"actions":{"emailTo":"a@b.io"}})", "/actions/emailTo", "[]"},
      {"socket id 2 as a number, with its key", d, R"({"actions":{"deviceAction":{"DeviceId":"strip","SocketId":2}}})",
       "/actions/deviceAction", R"({"enabled":false,"deviceId":"strip","socketId":"2","action":"on","key":"strip:2"})"},
      {"an empty socket id gives no key", d, R"({"actions":{"deviceAction":{"deviceId":"strip","socketId":""}}})",
       "/actions/deviceAction", R"({"enabled":false,"deviceId":"strip","socketId":"","action":"on"})"},
      {"OFF in capitals stays off, true as text switches", d,
       R"({"actions":{"deviceAction":{"enabled":"TRUE","deviceId":"s","socketId":"1","action":"OFF"}}})",
       "/actions/deviceAction", R"({"enabled":true,"deviceId":"s","socketId":"1","action":"off","key":"s:1"})"},
      {"flags as texts; a word that is no flag is false", d,
       R"({"actions":{"notify":"false","sms":" True","alarm":"yes"}})", "/actions",
       R"({"notify":false,"sms":true,"email":false,"alarm":false,"smsTo":[],"emailTo":[],"notifyUsers":[],)"
       R"("deviceAction":{"enabled":false,"deviceId":"","socketId":"","action":"on"}})"},
      {"the rule's switch as text", t, R"({"Enabled":"FALSE"})", "/enabled", "false"},
      {"humidity in capitals, below in capitals", t, R"({"condition":{"metric":"Humidity","operator":"BELOW"}})",
       "/condition",
       R"({"metric":"humidity","operator":"below","value":null,"min":null,"max":null,"durationMin":null})"},
      {"an unknown operator and metric", t, R"({"condition":{"metric":"pressure","operator":"near","value":30}})",
       "/condition",
       R"({"metric":"temperature","operator":"above","value":30,"min":null,"max":null,"durationMin":null})"},
      {"30 and 30.0 keep their form; text that is no number is null", t,
       R"({"condition":{"operator":"Outside","min":30,"max":30.0,"value":"abc","durationMin":""}})", "/condition",
       R"({"metric":"temperature","operator":"outside","value":null,"min":30,"max":30.0,"durationMin":null})"},
      {"a detector operator in another case is canonical; an unknown one stays", d,
       R"({"condition":{"operator":"isfalse","value":true}})", "/condition",
       R"({"metric":"alarm","operator":"isFalse","value":null,"durationMin":null})"},
      {"a condition that is not a map", d, R"({"condition":[1],"name":5})", "/condition",
       R"({"metric":"alarm","operator":"isTrue","value":null,"durationMin":null})"},
  };
  for (const Case& c : cases) {
    const OrderedJson rule = migrated(c.in, c.variant);
    // Looking up a pointer with at() throws when the path is missing, so a field that migration
    // forgot cannot pass unnoticed.
    EXPECT_EQ(dump(rule.at(OrderedJson::json_pointer(c.path))), c.expected) << c.label;
  }
}

TEST(AlertRuleModel, ARuleReadAndSavedBackIsUnchanged) {
  // The input gathers forms that migration rewrites: flags as text, words in odd case, a padded
  // number and a numeric socket id. After one pass nothing may be left for a second one to change,
  // or a rule would look edited merely by being read.
  for (const Variant v : {Variant::detector, Variant::temperature}) {
    const OrderedJson once = migrated(
        R"({"Id":"r1","name":"Attic","enabled":"true","condition":{"metric":"HUMIDITY","operator":"Below","value":" 40 "},)"
        R"("actions":{"sms":"TRUE","notifyUserIds":["0123456789abcdef"],"deviceAction":{"enabled":true,"deviceId":"s",)"
        R"("socketId":3,"action":"Off"}}})",
        v);
    const OrderedJson twice = migrateRule(once, v);
    EXPECT_EQ(dump(twice), dump(once));
    EXPECT_EQ(ruleSignature(twice, v), ruleSignature(once, v));
    // What the backend gets back reads as the same rule.
    OrderedJson back = migrateRule(uploadRule(once), v);
    // Erasing a key that is absent does nothing, so this holds whether or not migration carries
    // the two upload lists along. What remains must equal the first migration, which also proves
    // that ids and addresses join back into the same notifyUsers.
    back["actions"].erase("notifyUserIds");
    back["actions"].erase("notifyEmails");
    EXPECT_EQ(dump(back), dump(once));
  }
}

TEST(AlertRuleModel, SignaturesIgnoreIdNameAndOrderButTellNumbersApart) {
  const Variant t = Variant::temperature;
  // Migrating first fills in the defaults, so the short texts below differ in their signatures
  // only through the fields they spell out.
  const auto sig = [t](const char* text) { return ruleSignature(migrateRule(json(text), t), t); };
  const std::string base = sig(R"({"id":"a","name":"x","condition":{"value":30},"actions":{"notifyUsers":["p","q"]}})");
  // Id, name and the order of the people all differ here, yet the signature is the same.
  EXPECT_EQ(sig(R"({"id":"b","name":"y","condition":{"value":30},"actions":{"notifyUsers":["q","p"]}})"), base);
  // The number's form counts: 30 and 30.0 sign differently. Typed text is stored as a decimal, so
  // retyping 30 over a stored integer 30 changes the signature too.
  EXPECT_NE(sig(R"({"id":"a","name":"x","condition":{"value":30.0},"actions":{"notifyUsers":["p","q"]}})"), base);
  // The name is missing here as well, but names do not count, so the difference comes from the
  // enabled flag alone.
  EXPECT_NE(sig(R"({"id":"a","condition":{"value":30},"enabled":false,"actions":{"notifyUsers":["p","q"]}})"), base);
  // A switched-off socket action carries nothing of its socket.
  EXPECT_EQ(sig(R"({"condition":{"value":30},"actions":{"notifyUsers":["p","q"],"deviceAction":{"deviceId":"s"}}})"),
            base);
  // A new rule signs like the same rule read back.
  const OrderedJson fresh = newRule(t, QStringLiteral("[#00001]"));
  // A new rule is sparse: it has no durationMin, recipient lists or socket fields until migration
  // adds them. The signature must treat a missing key like its filled-in default for the two to
  // agree.
  EXPECT_EQ(ruleSignature(fresh, t), ruleSignature(migrateRule(fresh, t), t));
  EXPECT_EQ(dump(fresh), R"({"id":"[#00001]","name":"","enabled":true,)"
                         R"("condition":{"metric":"temperature","operator":"above","value":30},)"
                         R"("actions":{"notify":true,"sms":false,"email":false,"alarm":false,)"
                         R"("deviceAction":{"enabled":false}}})");
}

TEST(AlertRuleModel, TheChecksFailInTheirOrder) {
  // A null reason and an empty one mean different things: null expects the check to pass, while ""
  // expects a failure that carries no message.
  struct Case {
    const char* label;
    Variant variant;
    const char* rule;
    const char* phone;  // nullptr: none
    const char* reason; // nullptr: passes
  };
  const Variant d = Variant::detector;
  const Variant t = Variant::temperature;
  const char* kThreshold = "Enter a threshold value";
  const char* kContact = "Add valid phone/email in account to use SMS/Email";
  // The rules go to the check as written, without migration, so it must cope with missing keys and
  // with texts in place of numbers. The limits are inclusive: 1440 minutes pass and 1441 fail, and
  // an outside range needs min strictly below max, so 30 and 30 fail. The 0-100 limit belongs to
  // humidity; a temperature of 101 passes.
  const std::vector<Case> cases = {
      {"boolean metric needs no value", d, R"({"condition":{"metric":"alarm"}})", nullptr, nullptr},
      {"numeric metric without value", d, R"({"condition":{"metric":"lpgPpm"}})", nullptr, kThreshold},
      {"a metric the type does not list is numeric", d, R"({"condition":{"metric":"odd"}})", nullptr, kThreshold},
      {"a text where a number stands", d, R"({"condition":{"metric":"lpgPpm","value":"12"}})", nullptr, ""},
      {"min = max", t, R"({"condition":{"operator":"outside","min":30,"max":30}})", nullptr,
       "Check min/max for outside range"},
      {"humidity from -1", t, R"({"condition":{"metric":"humidity","operator":"outside","min":-1,"max":50}})",
       nullptr, "Humidity range must be 0-100%"},
      {"humidity above 101", t, R"({"condition":{"metric":"humidity","value":101}})", nullptr,
       "Humidity must be 0-100%"},
      {"temperature above 101", t, R"({"condition":{"value":101}})", nullptr, nullptr},
      {"sustained for -5 min", t, R"({"condition":{"value":1,"durationMin":-5}})", nullptr, "Sustain must be 0-1440 min"},
      {"sustained for over a day", d, R"({"condition":{"metric":"alarm","durationMin":1441}})", nullptr,
       "Sustain must be 0-1440 min"},
      {"sustained for a day", t, R"({"condition":{"value":1,"durationMin":1440}})", nullptr, nullptr},
      {"a text min", t, R"({"condition":{"operator":"outside","min":"1","max":5}})", nullptr, ""},
      {"sms without phone", t, R"({"condition":{"value":1},"actions":{"sms":true}})", nullptr, kContact},
      {"sms with a landline", t, R"({"condition":{"value":1},"actions":{"sms":true}})", "+4930123456", kContact},
      {"sms with a mobile", t, R"({"condition":{"value":1},"actions":{"sms":true}})", "+4915123456789", nullptr},
      {"e-mail without @", t, R"({"condition":{"value":1},"actions":{"email":true}})", nullptr, kContact},
      {"socket action without socket", t,
       R"({"condition":{"value":1},"actions":{"deviceAction":{"enabled":true,"deviceId":"s","action":"on"}}})",
       nullptr, "Pick a socket and action"},
  };
  // The caller tells the check which metrics are boolean. "odd" is not among them, so it is
  // treated as numeric and needs a threshold.
  const IsBoolMetric isBool = [](const QString& m) { return m == u"alarm" || m == u"smokeDetected"; };
  for (const Case& c : cases) {
    const std::optional<QString> phone = c.phone ? std::optional<QString>(QString::fromLatin1(c.phone)) : std::nullopt;
    // The account e-mail is the same in every row and has no @, which is what fails the e-mail
    // row. The SMS row with a mobile number still passes, so a bad address matters only when
    // e-mail is switched on.
    const std::optional<CheckFailure> failure =
        checkRule(json(c.rule), c.variant, isBool, phone, QStringLiteral("someone.example"));
    if (!c.reason) {
      EXPECT_FALSE(failure) << c.label << ": " << (failure ? failure->reason.toStdString() : "");
    } else {
      // Dereferencing an empty optional is undefined, so a missing failure ends the test here
      // before its reason is read.
      ASSERT_TRUE(failure) << c.label;
      EXPECT_EQ(failure->reason.toStdString(), c.reason) << c.label;
    }
  }
}

TEST(AlertRuleModel, TheUploadSplitsPeopleIntoIdsAndAddresses) {
  // The four entries cover an id, an address with spaces around it, a plain word and an empty
  // text.
  const OrderedJson rule = migrated(
      R"({"id":"a","actions":{"notifyUsers":["0123456789abcdef"," ann@example.com ","bob",""],"smsTo":["+49"]}})");
  const OrderedJson up = uploadRule(rule);
  const OrderedJson& actions = up.at("actions");
  // The full list goes up exactly as held, spaces and empty entry included. "bob" and "" fit
  // neither split list, so this is the one place where they survive the upload.
  EXPECT_EQ(dump(actions.at("notifyUsers")), R"(["0123456789abcdef"," ann@example.com ","bob",""])");
  EXPECT_EQ(dump(actions.at("notifyUserIds")), R"(["0123456789abcdef"])");
  // Trimming happens only in the split list; the entry in notifyUsers keeps its spaces.
  EXPECT_EQ(dump(actions.at("notifyEmails")), R"(["ann@example.com"])");
  // The two lists close the actions; everything else stays in its place.
  auto it = actions.end();
  // The iterator starts one past the last key, and each step back must come before the read. The
  // ordered type makes this the reverse of insertion order.
  EXPECT_EQ((--it).key(), "notifyEmails");
  EXPECT_EQ((--it).key(), "notifyUserIds");
  EXPECT_EQ((--it).key(), "deviceAction");
  // The lists are erased from a copy, because actions refers into the uploaded rule itself.
  OrderedJson rest = up;
  rest["actions"].erase("notifyUserIds");
  rest["actions"].erase("notifyEmails");
  EXPECT_EQ(dump(rest), dump(rule));
}

TEST(AlertRuleModel, TheLocalCopyAndTheBackendAnswerReadAnyShape) {
  // The rule count and the enabled flag are compared only for rows whose text reads.
  struct Case {
    const char* label;
    const char* text;
    bool reads;
    int rules;
    bool enabled;
  };
  // Lenient reading stops at the container: foreign elements inside a list are dropped, so 1 and
  // "x" leave one rule, but a rules value that is not a list makes the whole copy unreadable. A
  // missing enabled counts as true.
  const std::vector<Case> cases = {
      {"a bare list", R"([{"id":"a"},{"id":"b"}])", true, 2, true},
      {"no enabled", R"({"rules":[{"id":"a"}]})", true, 1, true},
      {"enabled as the text false", R"({"rules":[],"enabled":"false"})", true, 0, false},
      {"enabled as the text true", R"({"rules":[],"enabled":"true"})", true, 0, true},
      {"elements that are not maps are skipped", R"({"rules":[1,"x",{"id":"a"}]})", true, 1, true},
      {"rules that are not a list", R"({"rules":{"id":"a"}})", false, 0, true},
      {"not JSON", "{nope", false, 0, true},
      {"a scalar", "12", false, 0, true},
  };
  for (const Case& c : cases) {
    const std::optional<RuleSet> set = readLocalCopy(QByteArray(c.text), Variant::detector);
    ASSERT_EQ(bool(set), c.reads) << c.label;
    // An unreadable row has no set to look into.
    if (!set) continue;
    EXPECT_EQ(set->rules.size(), c.rules) << c.label;
    EXPECT_EQ(set->enabled, c.enabled) << c.label;
  }
  // The backend answer arrives already parsed, and its Pascal keys are accepted at both levels:
  // Rules and Enabled outside, Id inside.
  const std::optional<RuleSet> pascal = readBackend(json(R"({"Rules":[{"Id":1}],"Enabled":false})"), Variant::detector);
  ASSERT_TRUE(pascal);
  EXPECT_EQ(pascal->rules.value(0).at("id"), "1");
  EXPECT_FALSE(pascal->enabled);
  // Rules of the wrong type are an unreadable answer, while an answer without rules is a valid
  // empty set. Callers can thus tell a failure from a user who has no rules.
  EXPECT_FALSE(readBackend(json(R"({"rules":"none"})"), Variant::temperature));
  const std::optional<RuleSet> none = readBackend(json(R"({})"), Variant::temperature);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rules.isEmpty());
}

TEST(AlertRuleModel, IdsDrawnForOneListDifferFromEachOther) {
  // Twenty bits leave room for collisions; rules read without ids and new ids get
  // distinct ones within their list.
  HeldRules held;
  // The new id is drawn before the append, against the rules held so far. With 2^20 possible ids,
  // 300 independent draws would collide in about 4 of 100 runs (44850 pairs over 1048576), so
  // drawing without looking at the list would fail now and then.
  for (quint64 i = 0; i < 300; ++i) held.append({i, newRule(Variant::detector, freshId(held))});
  QStringList ids;
  for (const Held& h : held) ids.append(QString::fromStdString(h.rule.at("id").get<std::string>()));
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), 300);
  // Five lower-case hex digits are the twenty bits, and the brackets and # belong to the stored
  // id.
  EXPECT_TRUE(ids.first().contains(QRegularExpression(QStringLiteral("^\\[#[0-9a-f]{5}\\]$"))));
  // Four maps without ids are read in one go, so reading must also compare each drawn id with
  // those already given out in the same list.
  const std::optional<RuleSet> set = readLocalCopy(QByteArray(R"([{},{},{},{}])"), Variant::detector);
  ASSERT_TRUE(set);
  QStringList read;
  for (const OrderedJson& r : set->rules) read.append(QString::fromStdString(r.at("id").get<std::string>()));
  read.removeDuplicates();
  EXPECT_EQ(read.size(), 4);
}

TEST(AlertRuleModel, NumbersShowInTheirShortestForm) {
  struct Case {
    const char* value;  // nullptr: none
    const char* shown;
  };
  // A text where a number belongs shows as "?", so it stands out, whereas null and no value at all
  // show as nothing.
  const std::vector<Case> cases = {{"30.0", "30.0"}, {"30", "30"}, {"12.5", "12.5"}, {"-0.25", "-0.25"},
                                   {R"("12")", "?"}, {"null", ""},  {nullptr, ""}};
  for (const Case& c : cases) {
    // The value lives in a local of the loop body so that the pointer handed over below stays
    // valid during the call.
    const OrderedJson v = c.value ? json(c.value) : OrderedJson();
    EXPECT_EQ(numberText(c.value ? &v : nullptr).toStdString(), c.shown) << (c.value ? c.value : "none");
  }
}

TEST(AlertRuleModel, AFieldsTextIsStoredAsADecimalOrNull) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // Surrounding spaces are dropped and whole numbers become decimals. Text that is not a plain
  // finite decimal gives null: the comma form, hex, inf, and 1e999, which is beyond the range of a
  // double.
  const std::vector<Case> cases = {{"30", "30.0"},   {" 12.5 ", "12.5"}, {"-4", "-4.0"}, {"1e2", "100.0"},
                                   {".5", "0.5"},    {"abc", "null"},    {"", "null"},  {"  ", "null"},
                                   {"12,5", "null"}, {"0x10", "null"},   {"inf", "null"}, {"1e999", "null"}};
  for (const Case& c : cases) EXPECT_EQ(dump(readNumber(QString::fromLatin1(c.typed))), c.stored) << c.typed;
}
