// Both alert rule screens' logic against the fake backend: route arguments,
// the REST calls and their bytes, the lists the cards need, answers for an
// earlier selection, the local copy around a failing save, duplicates,
// saves without an account and rules that share an id.

#include "alert_rules_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/devices/domain/alert_rule_model.h"

#include <QJsonDocument>

#include <vector>

using namespace AlertRuleModel;

namespace {

class AlertRulesSyncTest : public AlertRulesWorld {};

// Dereferences the lookup result unchecked, so pass only ids the type table holds.
const DetectorTypeMeta& typeOf(const char* id) { return *detectorTypeById(QString::fromLatin1(id)); }

// A stored rule in its current shape with a key of its own and a decimal 30.0.
const char* kStoredRule =
    R"({"id":"r1","name":"Kitchen","enabled":true,"condition":{"metric":"lpgPpm","operator":"above","value":30.0,)"
    R"("durationMin":5},"actions":{"notify":true,"sms":false,"email":false,"alarm":true,"smsTo":[],"emailTo":[],)"
    R"("notifyUsers":["0123456789abcdef"],"deviceAction":{"enabled":false,"deviceId":"","socketId":"","action":"on"}},)"
    R"("extra":{"b":1,"a":2}})";

// The operator is "outside", so the limits sit in min and max while value stays null. One limit is
// written as 30 and the other as 60.0, so a client that normalises numbers would change the bytes
// compared below.
const char* kTemperatureRule =
    R"({"id":"t-r","name":"Attic","enabled":true,"condition":{"metric":"humidity","operator":"outside","value":null,)"
    R"("min":30,"max":60.0,"durationMin":5},"actions":{"notify":true,"sms":false,"email":false,"alarm":true,)"
    R"("smsTo":[],"emailTo":[],"notifyUsers":[],"deviceAction":{"enabled":false,"deviceId":"","socketId":"","action":"on"}}})";

}  // namespace

TEST_F(AlertRulesSyncTest, TheRouteArgumentsPickTheTypeAndTheDevice) {
  struct Case {
    const char* label;
    QVariant arguments;
    const char* type;
    const char* device;
  };
  // Three rows end at "flame" because no usable type came in: an unknown name, a plain string
  // instead of a map, and a list where text is expected. The list row also shows that a list is no
  // id, so the device stays empty, while the number 42 is accepted and becomes the text "42".
  const std::vector<Case> cases = {
      {"capitals and a hyphen", QVariantMap{{"detector", "Smoke-Detector"}}, "smoke", ""},
      {"deviceType by id", QVariantMap{{"deviceType", "flame"}}, "flame", ""},
      {"unknown falls back", QVariantMap{{"detector", "unknown"}}, "flame", ""},
      {"the type's id parameter", QVariantMap{{"detector", "smoke"}, {"smokeDetectorId", "d7"}}, "smoke", "d7"},
      {"deviceId wins", QVariantMap{{"detector", "smoke"}, {"smokeDetectorId", "d7"}, {"deviceId", "d9"}}, "smoke",
       "d9"},
      {"a number id", QVariantMap{{"detector", "gas"}, {"deviceId", 42}}, "gas", "42"},
      {"not a map", QVariant(QStringLiteral("smoke")), "flame", ""},
      {"a list as the type and the id", QVariantMap{{"detector", QVariantList{"smoke"}}, {"deviceId", QVariantList{1}}},
       "flame", ""},
  };
  for (const Case& c : cases) {
    DetectorActionsController* d = openDetector(c.arguments);
    EXPECT_EQ(d->type().id.toStdString(), c.type) << c.label;
    EXPECT_EQ(d->deviceId().toStdString(), c.device) << c.label;
    // The first character of an empty C string is the terminator, so this expects adding to be
    // possible exactly when the row names a device.
    EXPECT_EQ(d->canAdd(), *c.device != 0) << c.label;
  }
  // Of the smoke rows only the d7 and d9 ones name a device. The first row has none and must not
  // ask for rules, and the gas row goes to another path, which leaves two loads with d9 last.
  const auto loads = backend.requestsTo(QStringLiteral("/SmokeDetector/rules/get"));
  ASSERT_EQ(loads.size(), 2);
  EXPECT_EQ(loads.last().query.toString(), "userId=u1&smokeDetectorId=d9");
}

TEST_F(AlertRulesSyncTest, ARuleLoadedAndSavedBackKeepsItsBytesForEveryKind) {
  // Takes whichever type stands last in the table, so the test needs no id for it. The paths, the
  // id parameter and the local key below are all built from the type's own fields.
  const DetectorTypeMeta& sensor = kDetectorTypes().last();
  for (const DetectorTypeMeta* type : {&typeOf("smoke"), &typeOf("gas"), &sensor}) {
    SCOPED_TRACE(type->id.toStdString());
    const QString base = u'/' + type->controller + QStringLiteral("/rules/");
    // The answer spells the flag "Enabled", yet the local copy and the upsert are expected to
    // carry "enabled". The rules inside must stay untouched, including 30.0 and the "extra" keys
    // in the order b, a. That is why the reply is raw text: a QJsonObject would sort the keys.
    backend.on("GET", base + "get", rawEnvelope((QByteArray(R"({"rules":[)") + kStoredRule + R"(],"Enabled":true})").constData()));
    acceptAll(base + "upsert");
    DetectorActionsController* c = openDetector(QVariantMap{{"detector", type->id}, {"deviceId", "dev-1"}});
    ASSERT_EQ(c->rules().size(), 1);
    EXPECT_EQ(backend.requestsTo(base + "get").last().query.toString(), "userId=u1&" + type->idParam + "=dev-1");
    // The local copy holds the rule as it came.
    EXPECT_EQ(Preferences::instance().getString(type->controller + "Rules:dev-1").value_or(QString()),
              QString::fromUtf8(QByteArray(R"({"rules":[)") + kStoredRule + R"(],"enabled":true})"));

    // The flag is the one edit made here, so any other difference between the loaded and the sent
    // text comes from saving itself.
    c->setEnabled(false);
    runTask(c->save());
    const auto sent = backend.requestsTo(base + "upsert");
    // Each type has its own upsert path, so the count starts at zero in every pass of the loop
    // although the backend is shared.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last().method, "PUT");
    EXPECT_EQ(sent.last().query.toString(), "userId=u1");
    QByteArray rule(kStoredRule);
    // Saving appends two lists at the end of "actions": notifyUserIds, holding the same id as
    // notifyUsers, and notifyEmails, empty here. The text replaced is the closing of deviceAction
    // and actions, so "extra" still follows behind them. The rest of the rule must match byte for
    // byte.
    rule.replace(R"("action":"on"}})", R"("action":"on"},"notifyUserIds":["0123456789abcdef"],"notifyEmails":[]})");
    EXPECT_EQ(QString::fromUtf8(sent.last().body),
              QString::fromUtf8("{\"" + type->idParam.toUtf8() + R"(":"dev-1","rules":[)" + rule + R"(],"enabled":false})"));
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(shown.last(), "Rules saved");
  }

  // This answer spells the list "Rules" and has no enabled flag at all, unlike the detector answer
  // above.
  backend.on("GET", "/Temperature/rules/get", rawEnvelope((QByteArray(R"({"Rules":[)") + kTemperatureRule + "]}").constData()));
  acceptAll("/Temperature/rules/upsert");
  // The id is passed as the number 5. It must show up as 5 in the query and as the string "5" in
  // the upsert body.
  TemperatureActionsController* t = openTemperature(QVariantMap{{"temperatureId", 5}});
  EXPECT_EQ(backend.requestsTo("/Temperature/rules/get").last().query.toString(), "userId=u1&temperatureId=5");
  t->setEnabled(true);
  runTask(t->save());
  QByteArray rule(kTemperatureRule);
  rule.replace(R"("action":"on"}})", R"("action":"on"},"notifyUserIds":[],"notifyEmails":[]})");
  EXPECT_EQ(QString::fromUtf8(lastBody("/Temperature/rules/upsert")),
            QString::fromUtf8(R"({"temperatureId":"5","rules":[)" + rule + R"(],"enabled":true})"));
}

TEST_F(AlertRulesSyncTest, TheListsOfferActiveStripsNamedDevicesAndTheAccountsContacts) {
  const DetectorTypeMeta& smoke = typeOf("smoke");
  // Four ways to name a device: the type's own name key, a capital "Id" with deviceName, an id
  // alone, which then doubles as the name, and a name without an id. The last one cannot be
  // addressed, so it is left out of the list.
  backend.on("GET", "/SmokeDetector/getByUserId",
             envelope(QJsonObject{{smoke.listKey, array(R"([{"id":"d1","smokeDetectorName":"Hall"},)"
                                                         R"({"Id":"d2","deviceName":"Attic"},{"id":"d3"},{"name":"no id"}])")}}));
  backend.on("GET", "/User/get", envelope(object(R"({"Email":"ann@example.com","PhoneNumber":"+4915123456789"})")));
  // s1 is alive but marked inactive and s3 says nothing about its state, so neither offers
  // sockets. s2 has no isActive but is alive, which is enough.
  backend.on("GET", "/extension/getByUserId",
             envelope(object(R"({"extensions":[
      {"deviceId":"s1","deviceName":"Off strip","isActive":false,"isAlive":true,"sockets":[{"id":"x"}]},
      {"deviceId":"s2","isAlive":true,"sockets":[{"id":"a","name":"Lamp","icon":"default"},{"Icon":"icon_fan"},{}]},
      {"deviceId":"s3","sockets":[{"id":"silent"}]}]})")));
  DetectorActionsController* c = openDetector(QVariantMap{{"detector", "smoke"}, {"deviceId", "d2"}});
  EXPECT_EQ(c->devices(), (QList<AlertRuleDevice>{{"d1", "Hall"}, {"d2", "Attic"}, {"d3", "d3"}}));
  EXPECT_EQ(c->headerText(), "Attic");
  EXPECT_EQ(c->userEmail(), "ann@example.com");
  EXPECT_EQ(c->userPhone(), "+4915123456789");
  // Missing socket data is filled in by position, counted from 1: the second entry has no id or
  // name and becomes "2" and "Socket 2", and the empty third one "3" and "Socket 3". The icon
  // "default" and a missing icon both become "icon_default", while "icon_fan" passes unchanged. A
  // strip without a name is called "Device".
  EXPECT_EQ(c->sockets(), (QList<AlertRuleSocket>{{"s2", "Device", "a", "Lamp", "icon_default"},
                                                  {"s2", "Device", "2", "Socket 2", "icon_fan"},
                                                  {"s2", "Device", "3", "Socket 3", "icon_default"}}));

  // The temperature screen: sensors by their own names, an empty strip list
  // answered by the extension list, a strip without sockets by its own list.
  backend.on("GET", "/Temperature/getByUserId",
             envelope(QJsonObject{{"temperatures", array(R"([{"id":"t1","name":"lower only"},{"id":"t2","TemperatureName":"Attic"}])")}}));
  // The two strip paths differ only in the case of their first letter. The lower-case one must
  // answer with an empty list here, or the client would have no reason to ask the other.
  backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", QJsonArray()}}));
  backend.on("GET", "/Extension/getByUserId",
             envelope(object(R"({"Extensions":[{"DeviceId":"s9","Name":"Desk","IsActive":"true"}]})")));
  // Both spellings of the list are present and the capital one must win, so "lower" may not appear
  // among the sockets. The numeric SocketId 4 is turned into the text "4".
  backend.on("GET", "/socket/getByExtensionId",
             envelope(object(R"({"sockets":[{"id":"lower"}],"Sockets":[{"SocketId":4,"SocketName":"Heater"}]})")));
  TemperatureActionsController* t = openTemperature(QVariant());
  // t1 does have a "name", but the temperature list does not use that key, so its id is shown
  // instead. t2 is named by TemperatureName.
  EXPECT_EQ(t->devices(), (QList<AlertRuleDevice>{{"t1", "t1"}, {"t2", "Attic"}}));
  EXPECT_EQ(t->sockets(), (QList<AlertRuleSocket>{{"s9", "Desk", "4", "Heater", "icon_default"}}));
  const auto asked = backend.requestsTo("/socket/getByExtensionId");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first().query.toString(), "userId=u1&extensionId=s9");
  // Without a device the lists still load, but there is nothing a rule could belong to, so adding
  // and saving stay off.
  EXPECT_FALSE(t->canAdd());
  EXPECT_FALSE(t->canSave());
}

TEST_F(AlertRulesSyncTest, AnswersForAnEarlierTypeAreDropped) {
  const DetectorTypeMeta& smoke = typeOf("smoke");
  backend.on("GET", "/SmokeDetector/rules/get",
             rawEnvelope((QByteArray(R"({"rules":[)") + kStoredRule + "]}").constData()).after(Millis(1000)));
  backend.on("GET", "/SmokeDetector/getByUserId",
             envelope(QJsonObject{{smoke.listKey, array(R"([{"id":"d1"}])")}}).after(Millis(1000)));
  // Built by hand because openDetector waits for loading to end, and this test has to change the
  // type while the answers are still on their way.
  detectors.push_back(std::make_unique<DetectorActionsController>(prompts()));
  DetectorActionsController* c = detectors.back().get();
  c->open(QVariantMap{{"detector", "smoke"}, {"deviceId", "d1"}});
  // The rules request must be out before the type changes. Otherwise there would be no late answer
  // to drop and the test would pass without proving anything.
  ASSERT_TRUE(waitFor([this] { return !backend.requestsTo("/SmokeDetector/rules/get").isEmpty(); }));
  settle();
  c->setType("gas");
  c->setType("gas");  // the current type: nothing happens
  // Moves past the 1000 ms delay, so both smoke answers come due while gas is selected.
  clock.advance(Millis(1500));
  EXPECT_TRUE(waitFor([c] { return !c->loading() && !c->listsLoading(); }));
  settle(100);
  EXPECT_EQ(c->type().id, "gas");
  EXPECT_TRUE(c->deviceId().isEmpty());
  EXPECT_TRUE(c->rules().isEmpty());
  EXPECT_TRUE(c->devices().isEmpty());
  // Dropping an answer includes not storing it: a late result must not write the local copy for d1
  // either.
  EXPECT_FALSE(Preferences::instance().contains("SmokeDetectorRules:d1"));
}

TEST_F(AlertRulesSyncTest, TheLocalCopyIsWrittenBeforeAFailingUpsertAndRewrittenByTheNextLoad) {
  backend.on("GET", "/Temperature/rules/get", rawEnvelope((QByteArray(R"({"rules":[)") + kTemperatureRule + "]}").constData()));
  backend.on("PUT", "/Temperature/rules/upsert", failure());
  TemperatureActionsController* c = openTemperature(QVariantMap{{"temperatureId", "t1"}});
  ASSERT_TRUE(c->addRule());
  // The first call added the default rule unchanged, so a second one would do the same thing and
  // is refused with a message. The list holds two rules: the loaded t-r and the added one.
  EXPECT_FALSE(c->addRule());  // the default rule again
  EXPECT_EQ(shown, QStringList{"Duplicate rule ignored"});
  ASSERT_EQ(c->rules().size(), 2);
  runTask(c->save());
  EXPECT_EQ(c->error(), "Failed to save rules");
  // Save has to stay available after a failure so that the user can try again.
  EXPECT_TRUE(c->canSave());
  // Reads the preferences afresh on each call, so the same lambda shows the copy after the failed
  // save and again after the reload.
  const auto copy = [] {
    return readLocalCopy(Preferences::instance().getString("tempRules:t1").value_or(QString()).toUtf8(),
                         Variant::temperature);
  };
  ASSERT_TRUE(copy());
  // Two rules although the upsert failed: the copy already includes the added rule that the server
  // never took.
  EXPECT_EQ(copy()->rules.size(), 2);

  // The server still answers with t-r alone, and its answer beats the local copy. The unsaved rule
  // is therefore gone from the list and from the copy.
  TemperatureActionsController* again = openTemperature(QVariantMap{{"temperatureId", "t1"}});
  EXPECT_EQ(ids(again), QStringList{"t-r"});
  ASSERT_TRUE(copy());
  EXPECT_EQ(copy()->rules.size(), 1);
}

TEST_F(AlertRulesSyncTest, RulesThatDoTheSameCannotBeSaved) {
  // No rules answer is set up in this test, so the list comes from the local copy. The two rules
  // differ in id and name but share the condition, and that makes them duplicates.
  Preferences::instance().setString(
      "tempRules:t1", R"({"rules":[{"id":"a","name":"one","condition":{"value":20}},)"
                      R"({"id":"b","name":"two","condition":{"value":20}}],"enabled":true})");
  // The backend would accept the upsert, so an empty request list at the end shows that the client
  // itself refused to send.
  acceptAll("/Temperature/rules/upsert");
  TemperatureActionsController* c = openTemperature(QVariantMap{{"temperatureId", "t1"}});
  ASSERT_EQ(ids(c), (QStringList{"a", "b"}));
  c->setEnabled(true);
  runTask(c->save());
  EXPECT_EQ(c->error(), "Duplicate rules are not allowed. Remove duplicates.");
  EXPECT_TRUE(c->dirty());
  EXPECT_TRUE(backend.requestsTo("/Temperature/rules/upsert").isEmpty());
}

TEST_F(AlertRulesSyncTest, ASaveWithoutAnAccountFailsAndKeepsSaveEnabled) {
  // Has to come before the controller opens, so that the whole session runs without a user id.
  signIn(QString());
  acceptAll("/Temperature/rules/upsert");
  TemperatureActionsController* c = openTemperature(QVariantMap{{"temperatureId", "t1"}});
  ASSERT_TRUE(c->addRule());
  runTask(c->save());
  // The error text is the same as for a failed request, but here nothing is sent and no snack bar
  // appears.
  EXPECT_EQ(c->error(), "Failed to save rules");
  EXPECT_TRUE(c->canSave());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(backend.requestsTo("/Temperature/rules/upsert").isEmpty());
}

TEST_F(AlertRulesSyncTest, RulesThatShareAnIdAreEditedAndRemovedOneByOne) {
  // The copy may also be a bare array without the surrounding object. It then carries no enabled
  // flag, and the last body in this test shows that such a copy counts as enabled.
  Preferences::instance().setString(
      "SmokeDetectorRules:d1", R"([{"id":"[#00001]","condition":{"metric":"alarm"}},)"
                               R"({"id":"[#00001]","condition":{"metric":"smokeDetected"}}])");
  acceptAll("/SmokeDetector/rules/upsert");
  DetectorActionsController* c = openDetector(QVariantMap{{"detector", "smoke"}, {"deviceId", "d1"}});
  ASSERT_EQ(c->rules().size(), 2);
  // The id cannot tell these rules apart, so changes and removals go by row. A row is not a list
  // position: the second rule keeps its row after the first one is removed.
  const quint64 first = c->rules().at(0).row;
  const quint64 second = c->rules().at(1).row;
  OrderedJson edited = c->rules().at(1).rule;
  edited["name"] = "Named";
  c->changeRule(second, edited);
  // The stored rules have no name; loading fills in an empty one, which is why at("name") can be
  // read here.
  EXPECT_EQ(c->rule(first)->rule.at("name"), "");
  EXPECT_EQ(c->rule(second)->rule.at("name"), "Named");
  c->removeRule(first);
  ASSERT_EQ(c->rules().size(), 1);
  EXPECT_EQ(c->rules().at(0).row, second);

  // A refused question must leave the list alone. The same call then succeeds once the answer
  // changes, and the counter shows that the question was asked both times.
  deleteAnswer = false;
  runTask(c->deleteAllRules());
  EXPECT_EQ(c->rules().size(), 1);
  deleteAnswer = true;
  runTask(c->deleteAllRules());
  EXPECT_EQ(deleteQuestions, 2);
  EXPECT_TRUE(c->rules().isEmpty());
  // An empty list must still be savable, or deleting all rules would never reach the server.
  ASSERT_TRUE(c->canSave());
  runTask(c->save());
  EXPECT_EQ(QString::fromUtf8(lastBody("/SmokeDetector/rules/upsert")),
            R"({"smokeDetectorId":"d1","rules":[],"enabled":true})");
}
