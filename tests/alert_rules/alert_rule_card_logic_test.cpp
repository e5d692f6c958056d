// The rule card's logic without widgets: merges, locking, number fields,
// metric changes, recipients, the socket choice, the contact warning and the
// summary line in two languages.

#include "features/devices/presentation/controller/alert_rule_card_controller.h"

#include "core/i18n/app_locale.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace AlertRuleModel;

namespace {

// The ordered JSON type keeps keys as they stand in the text, which the comparisons of dump()
// below depend on. Text that is not valid JSON throws.
OrderedJson cardJson(const char* text) { return OrderedJson::parse(text); }

// The base inputs for the cards below: one yes/no metric, one numeric metric, and two sockets on
// the same strip. Tests change their own copy.
AlertRuleCardInputs detectorInputs() {
  AlertRuleCardInputs in;
  in.variant = Variant::detector;
  in.metricOptions = {{"alarm", "Alarm", true}, {"lpgPpm", "LPG (ppm)", false}};
  in.isBoolMetric = [](const QString& m) { return m == u"alarm"; };
  // A socket is chosen by its device id and socket id joined with a colon, so the second entry
  // here is "s1:3".
  in.sockets = {{"s1", "Desk strip", "2", "Lamp", "icon_default"}, {"s1", "Desk strip", "3", "Fan", "icon_fan"}};
  return in;
}

// The temperature card has to do without metric options and without the yes/no test, so both are
// emptied.
AlertRuleCardInputs temperatureInputs() {
  AlertRuleCardInputs in = detectorInputs();
  in.variant = Variant::temperature;
  in.metricOptions.clear();
  in.isBoolMetric = {};
  return in;
}

// A controller together with the rules it has reported, oldest first. The callback holds the
// address of this object, so a Card must not be copied or moved: the copy's controller would go on
// writing into the first one's list.
struct Card {
  explicit Card(const char* rule, AlertRuleCardInputs inputs) : c(cardJson(rule), std::move(inputs)) {
    // Set after the controller is built, so the list starts with the first change a test makes.
    c.onChanged = [this](const OrderedJson& r) { reported.push_back(r); };
  }
  AlertRuleCardController c;
  std::vector<OrderedJson> reported;
};

// Looked up on the first call and kept until the process ends, so the returned reference stays
// valid for every test.
const AppLocalizations& english() {
  static const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(AppLocale("en"));
  return *t;
}

}  // namespace

TEST(AlertRuleCardLogic, EveryChangeMergesIntoACopyAndReportsTheWholeRule) {
  // The keys "x", "keep" and "extra" mean nothing to this test except that they must survive each
  // merge.
  const OrderedJson given =
      cardJson(R"({"id":"a","x":1,"condition":{"metric":"lpgPpm","value":5,"keep":true},)"
           R"("actions":{"notify":true,"deviceAction":{"enabled":false,"deviceId":"old","socketId":"9","key":"old:9","extra":1}}})");
  AlertRuleCardController c(given, detectorInputs());
  std::vector<OrderedJson> reported;
  c.onChanged = [&reported](const OrderedJson& r) { reported.push_back(r); };

  // Typed text is stored as a floating-point number, so "30" appears as 30.0 in the dump.
  c.setNumber("value", "30");
  // Replaces three values at once: deviceId, socketId and key.
  c.chooseSocket("s1:3");
  c.chooseOnOff("off");
  c.setName(" Kitchen ");
  ASSERT_EQ(reported.size(), 4u);
  // Changed keys keep their place, while new ones ("action", "name") go to the end of their
  // object. The name is stored with its spaces.
  EXPECT_EQ(reported.back().dump(),
            R"({"id":"a","x":1,"condition":{"metric":"lpgPpm","value":30.0,"keep":true},)"
            R"("actions":{"notify":true,"deviceAction":{"enabled":false,"deviceId":"s1","socketId":"3","key":"s1:3","extra":1,"action":"off"}},)"
            R"("name":" Kitchen "})");
  EXPECT_EQ(given.at("condition").at("value"), 5);  // the screen's rule is not touched
  // A socket the options do not hold writes empty ids.
  c.chooseSocket("gone:1");
  EXPECT_EQ(c.rule().at("actions").at("deviceAction").at("deviceId"), "");
  // With no matching option the selected index is -1.
  EXPECT_EQ(c.selectedSocket(), -1);
}

// Two things lock a card: "enabled" being the boolean false, or the device's own switch being off.
// The pill looks at the rule alone, so with the device switch off a card can be locked and still
// show as on.
TEST(AlertRuleCardLogic, ALockedCardKeepsOnlyNameActiveAndDelete) {
  struct Case {
    const char* label;
    const char* rule;
    bool rulesEnabled;
    bool locked;
    bool pillOn;
  };
  // The last case sets the two readings apart: the text "false" turns the pill off but does not
  // lock the card.
  const std::vector<Case> cases = {
      {"no enabled key", R"({"condition":{}})", true, false, true},
      {"switched off", R"({"enabled":false})", true, true, false},
      {"device switch off", R"({"enabled":true})", false, true, true},
      {"a text false is not off for the lock", R"({"enabled":"false"})", true, false, false},
  };
  for (const Case& c : cases) {
    AlertRuleCardInputs in = detectorInputs();
    in.rulesEnabled = c.rulesEnabled;
    Card card(c.rule, in);
    EXPECT_EQ(card.c.locked(), c.locked) << c.label;
    EXPECT_EQ(card.c.isOn(), c.pillOn) << c.label;
    // The unlocked cases are done once both flags are checked; what follows tests refused changes.
    if (!c.locked) continue;
    card.c.setNumber("value", "1");
    card.c.setAction("sms", true);
    card.c.chooseMetric("lpgPpm");
    card.c.addRecipient("smsTo", "+4915123456789");
    // The four changes above were dropped without a report, so the owner of the rule never sees
    // them.
    EXPECT_TRUE(card.reported.empty()) << c.label;
    card.c.setName("still");
    card.c.setActive(true);
    // The name and the active switch still get through. The switch reports even where "enabled"
    // was already true.
    EXPECT_EQ(card.reported.size(), 2u) << c.label;
  }
  // Unchecking Active locks at once.
  Card card(R"({"enabled":true})", detectorInputs());
  card.c.setActive(false);
  EXPECT_TRUE(card.c.locked());
  EXPECT_EQ(card.reported.back().at("enabled"), false);
}

// A change between a numeric and a yes/no metric resets the operator and the value. Between
// temperature and humidity the whole condition is kept.
TEST(AlertRuleCardLogic, ChoosingAMetricResetsWhatTheNewMetricDoesNotUse) {
  Card d(R"({"condition":{"metric":"lpgPpm","operator":"below","value":12.5}})", detectorInputs());
  d.c.chooseMetric("alarm");
  EXPECT_EQ(d.c.rule().at("condition").dump(), R"({"metric":"alarm","operator":"isTrue","value":null})");
  d.c.chooseMetric("lpgPpm");
  // The earlier "below" and 12.5 are not remembered: the way back starts at "above" with a null
  // value.
  EXPECT_EQ(d.c.rule().at("condition").dump(), R"({"metric":"lpgPpm","operator":"above","value":null})");

  Card t(R"({"condition":{"metric":"temperature","operator":"outside","value":20,"min":1,"max":5}})", temperatureInputs());
  t.c.chooseMetric("humidity");
  EXPECT_EQ(t.c.rule().at("condition").dump(),
            R"({"metric":"humidity","operator":"outside","value":20,"min":1,"max":5})");
  t.c.chooseOperator("above");
  // The value of 20 outlived the range operator that did not use it, and it is shown without a
  // decimal because it was stored as a whole number.
  EXPECT_EQ(t.c.numberField("value"), "20");
}

TEST(AlertRuleCardLogic, RecipientsAreTrimmedAppendedAndRemovedByPosition) {
  Card card(R"({"actions":{"notify":false,"notifyUsers":["keep"]}})", detectorInputs());
  card.c.addRecipient("emailTo", "   ");
  // Nothing is left of the blanks after trimming, so no recipient is added and no change reported.
  EXPECT_TRUE(card.reported.empty());
  card.c.addRecipient("emailTo", " ann@example.com ");
  card.c.addRecipient("emailTo", "ann@example.com");
  // The same address may stand in the list twice, which is why removal goes by position and not by
  // text.
  EXPECT_EQ(card.c.recipients("emailTo"), (QStringList{"ann@example.com", "ann@example.com"}));
  card.c.removeRecipient("emailTo", 0);
  // A position past the end is ignored.
  card.c.removeRecipient("emailTo", 5);
  EXPECT_EQ(card.c.recipients("emailTo"), QStringList{"ann@example.com"});
  // Notify off hides the list but keeps it.
  EXPECT_EQ(card.c.recipients("notifyUsers"), QStringList{"keep"});
}

TEST(AlertRuleCardLogic, TheContactWarningFollowsTheAccountsPhoneAndAddress) {
  struct Case {
    const char* actions;
    std::optional<QString> phone;
    std::optional<QString> email;
    bool warning;
  };
  // SMS needs a phone number and email needs an address. An address without "@" counts as none,
  // and channels that are off need nothing.
  const std::vector<Case> cases = {
      {R"({"sms":true})", std::nullopt, std::nullopt, true},
      {R"({"sms":true})", QString("+4915123456789"), std::nullopt, false},
      {R"({"email":true})", std::nullopt, QString("ann@example.com"), false},
      {R"({"email":true})", std::nullopt, QString("ann.example.com"), true},
      {R"({"sms":false,"email":false})", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    AlertRuleCardInputs in = detectorInputs();
    in.userPhone = c.phone;
    in.userEmail = c.email;
    // The inner braces form a key and a value, so the JSON library builds an object from them, not
    // an array.
    AlertRuleCardController card(OrderedJson{{"actions", cardJson(c.actions)}}, in);
    EXPECT_EQ(card.contactWarning(), c.warning) << c.actions;
  }
}

TEST(AlertRuleCardLogic, TheSummarySaysTheRuleInWords) {
  struct Case {
    Variant variant;
    const char* rule;
    const char* typedValue;  // typed into the threshold first; nullptr: nothing
    const char* line;
  };
  const Variant d = Variant::detector;
  const Variant t = Variant::temperature;
  // Without a metric or an operator the line says "Temperature above". Most cases switch notify
  // off, because a missing "notify" counts as on and would add its word to the line. A metric that
  // is not among the options appears by its raw key, and a duration given as text is left out,
  // while a duration of 0 is shown.
  const std::vector<Case> cases = {
      {t, R"({"name":"Attic","condition":{"metric":"humidity","operator":"outside","min":30,"max":60,"durationMin":5},)"
          R"("actions":{"alarm":true,"notify":true}})",
       nullptr, "Attic: Humidity outside 30-60% for 5 min — Device alarm, Notify"},
      {t, R"({"condition":{"value":30},"actions":{"notify":false}})", nullptr, "Temperature above 30°C"},
      {t, R"({"condition":{"value":30},"actions":{"notify":false}})", "30", "Temperature above 30.0°C"},
      {t, R"({"condition":{"value":30,"durationMin":0},"actions":{"notify":false}})", "abc", "Temperature above ?°C for 0 min"},
      {d, R"({"name":"  Hall ","condition":{"metric":"alarm","operator":"isFalse"},"actions":{"notify":false}})", nullptr,
       "Hall: Alarm is false"},
      {d, R"({"condition":{"metric":"odd","operator":"below","value":2,"durationMin":"3"},"actions":{"notify":false,)"
          R"("deviceAction":{"enabled":true}}})",
       nullptr, "odd below 2 — Device action"},
  };
  for (const Case& c : cases) {
    AlertRuleCardController card(cardJson(c.rule), c.variant == d ? detectorInputs() : temperatureInputs());
    // Typing goes through the same store as a user's change: "30" becomes 30.0 in the line, and
    // "abc" leaves no number, shown as "?".
    if (c.typedValue) card.setNumber("value", QString::fromLatin1(c.typedValue));
    EXPECT_EQ(card.summary(english()).toStdString(), c.line);
  }
  // A chosen socket names its strip, its socket and the switching.
  AlertRuleCardController card(cardJson(R"({"condition":{"metric":"alarm"},"actions":{"deviceAction":{"enabled":true}}})"),
                               detectorInputs());
  card.chooseSocket("s1:2");
  card.chooseOnOff("off");
  // Neither the operator nor "notify" is in this rule, so "is true" and "Notify" both come from
  // the defaults.
  EXPECT_EQ(card.summary(english()).toStdString(), "Alarm is true — Notify, Desk strip · Lamp → OFF");

  const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(AppLocale("de"));
  // The same rule as the first case. The language is handed to summary(), so the card itself is
  // built no differently.
  AlertRuleCardController attic(cardJson(cases.front().rule), temperatureInputs());
  // The name and the numbers stay as they are; the metric, the operator, the minutes and the
  // actions are translated.
  EXPECT_EQ(attic.summary(*german).toStdString(),
            "Attic: Luftfeuchtigkeit außerhalb 30-60% für 5 Min. — Gerätealarm, Benachrichtigen");
}

// A number the card cannot keep says why beside its field: not a number,
// a duration outside a day, a humidity outside 0-100 %; a temperature of
// 120 °C is unusual but a temperature.
TEST(AlertRuleCardLogic, ANumberThatCannotBeKeptSaysWhy) {
  // The allowed range depends on the metric as well as the field: 120 is refused as a humidity but
  // kept as a temperature. A day has 24 * 60 = 1440 minutes, so 1441 is the first duration too
  // long, and 0 is allowed. A decimal comma is not read as a number.
  const struct {
    const char* metric;
    const char* key;
    const char* typed;
    const char* reason;  // empty: kept
  } cases[] = {
      {"humidity", "value", "120", "Enter a humidity from 0 to 100 %"},
      {"humidity", "value", "55", ""},
      {"humidity", "min", "-1", "Enter a humidity from 0 to 100 %"},
      {"temperature", "value", "120", ""},
      {"temperature", "value", "12,5", "Enter a number, like 22.5"},
      {"temperature", "durationMin", "1441", "Enter minutes from 0 to 1440"},
      {"temperature", "durationMin", "0", ""},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the loop runs the same checks for every row.
    SCOPED_TRACE(std::string(c.metric) + " " + c.key + " " + c.typed);
    Card card(R"({"id":"a","condition":{}})", temperatureInputs());
    // Chosen before the number is typed, because the metric decides which range applies.
    card.c.chooseMetric(QString::fromLatin1(c.metric));
    card.c.setNumber(c.key, QString::fromLatin1(c.typed));
    // No problem comes back as an empty optional, which is turned into the empty text the table
    // uses for a kept number.
    EXPECT_EQ(card.c.numberProblem(english(), c.key).value_or(QString()), QString::fromLatin1(c.reason));
  }
}
