// A voice hub's settings, say command and error rule against the fake
// backend: defaults read from the hub list, the bodies in their key order,
// the say flow, the loads after the first frame and the list, and the other
// rules the hub holds sent back as they came.

#include "alert_rules_world.h"

#include "features/devices/presentation/controller/voice_hub_actions_controller.h"

#include <vector>

namespace {

// Adds voice hub controllers to the alert rule world. They take just a message callback, which
// records into the same list of snack bars.
class VoiceHubActionsTest : public AlertRulesWorld {
protected:
  VoiceHubActionsController* openHub(const QVariant& arguments) {
    hubs.push_back(std::make_unique<VoiceHubActionsController>([this](QString text) { shown.append(text); }));
    VoiceHubActionsController* c = hubs.back().get();
    c->start();
    c->open(arguments);
    EXPECT_TRUE(waitFor([c] { return !c->busy(); }));
    settle();
    // A second wait is needed because the arriving hub list can start another load for the
    // selected hub, which makes the controller busy again after the first wait has ended.
    EXPECT_TRUE(waitFor([c] { return !c->busy(); }));
    return c;
  }
  void serveHub(const char* hub) {
    backend.on("GET", "/VoiceHub/getByUserId", envelope(QJsonObject{{"voiceHubs", QJsonArray{object(hub)}}}));
  }
  void TearDown() override {
    // Hubs hold a callback into this fixture, so they are destroyed before the base classes tear
    // down.
    hubs.clear();
    AlertRulesWorld::TearDown();
  }
  std::vector<std::unique_ptr<VoiceHubActionsController>> hubs;
};

}  // namespace

TEST_F(VoiceHubActionsTest, TheHubsSettingsFallBackToDefaults) {
  struct Case {
    const char* hub;
    const char* wakeWord;
    const char* voiceField;
    double volume;
    bool muted;
  };
  // Volume is held between 0 and 100, so 130 becomes 100 and -4 becomes 0. The string "55" is not
  // taken as a number and falls back to 80. Muted is more lenient: the string "true" counts, "no"
  // does not. The voice "default" is shown as an empty field. Keys work in both spellings.
  const std::vector<Case> cases = {
      {R"({"id":"h1"})", "hey halvix", "", 80, false},
      {R"({"id":"h1","WakeWord":"computer","Voice":"default","Volume":130,"Muted":true})", "computer", "", 100, true},
      {R"({"id":"h1","voice":"en-GB-Neural","volume":"55","muted":"true"})", "hey halvix", "en-GB-Neural", 80, true},
      {R"({"id":"h1","volume":-4,"muted":"no"})", "hey halvix", "", 0, false},
  };
  for (const Case& c : cases) {
    serveHub(c.hub);
    VoiceHubActionsController* hub = openHub(QVariantMap{{"voiceHubId", "h1"}});
    EXPECT_EQ(hub->wakeWord().toStdString(), c.wakeWord) << c.hub;
    EXPECT_EQ(hub->voiceField().toStdString(), c.voiceField) << c.hub;
    EXPECT_EQ(hub->volume(), c.volume) << c.hub;
    EXPECT_EQ(hub->muted(), c.muted) << c.hub;
    // Filled-in defaults and clamped values must not count as edits, or a freshly opened hub would
    // already ask to be saved.
    EXPECT_FALSE(hub->settingsChanged()) << c.hub;
  }
}

TEST_F(VoiceHubActionsTest, NotifyOnErrorFollowsTheLastErrorRule) {
  struct Case {
    const char* rules;
    bool on;
  };
  // An empty list means on, but a list with other rules and no error rule means off. With several
  // error rules the last one decides: in the fourth row the first is disabled, the second has no
  // enabled key and counts as on, so the result is true.
  const std::vector<Case> cases = {
      {"[]", true},
      {R"([{"condition":{"metric":"offline"}}])", false},
      {R"([{"Condition":{"Metric":"errored"},"Enabled":"false"}])", false},
      {R"([{"condition":{"metric":"errored"},"enabled":false},{"condition":{"metric":"errored"}}])", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VoiceHubActionsController::notifyOnErrorOf(OrderedJson::parse(c.rules)), c.on) << c.rules;
}

TEST_F(VoiceHubActionsTest, SettingsAndRulesGoOutInTheirKeyOrderAndOtherRulesComeBackUnchanged) {
  serveHub(R"({"id":"h1","voiceHubName":"Kitchen hub","voice":"default"})");
  // The error rule sits in the middle on purpose, so that the test notices if saving moves it to
  // the end. Its neighbours have capital keys, a 30.0 and a missing id, none of which may be
  // tidied up.
  const char* others =
      R"({"Id":"night","Condition":{"Metric":"offline","Value":30.0},"cooldownSeconds":60,"enabled":true},)"
      R"({"id":"x","condition":{"metric":"errored"},"enabled":false},)"
      R"({"name":"loud","condition":{"metric":"volume","operator":"above","value":90},"actions":{"notify":true}})";
  backend.on("GET", "/VoiceHub/rules/get", rawEnvelope((QByteArray(R"({"enabled":false,"rules":[)") + others + "]}").constData()));
  backend.on("PUT", "/VoiceHub/update", envelope(QJsonValue()));
  backend.on("PUT", "/VoiceHub/rules/upsert", envelope(QJsonValue()));
  VoiceHubActionsController* hub = openHub(QVariantMap{{"voiceHubId", "h1"}});
  EXPECT_EQ(hub->headerText(), "Kitchen hub");
  EXPECT_FALSE(hub->rulesEnabled());
  EXPECT_FALSE(hub->notifyOnError());

  // Sent as a whole number: 62.5 goes out as 63. The spaces around the wake word are trimmed, and
  // the voice goes out as "Default" with a capital.
  hub->setVolume(62.5);
  hub->setWakeWord("  hey kitchen ");
  runTask(hub->saveSettings());
  const auto update = backend.requestsTo("/VoiceHub/update");
  ASSERT_EQ(update.size(), 1);
  EXPECT_EQ(update.first().query.toString(), "userId=u1&deviceId=h1");
  EXPECT_EQ(QString::fromUtf8(update.first().body), R"({"WakeWord":"hey kitchen","Voice":"default","Volume":63,"Muted":false})");
  EXPECT_FALSE(hub->settingsChanged());

  hub->setNotifyOnError(true);
  runTask(hub->saveRules());
  // The old error rule is replaced as a whole, so its id "x" is lost and the standard rule takes
  // its place in the list. The hub's own enabled flag stays false, because turning on this one
  // rule does not switch the rules on.
  const QString rule = R"({"id":"errored-notify","name":"Notify on error","enabled":true,)"
                       R"("condition":{"metric":"errored","operator":"isTrue"},"actions":{"notify":true},"cooldownSeconds":300})";
  QString expected = QString::fromUtf8(others);
  expected.replace(R"({"id":"x","condition":{"metric":"errored"},"enabled":false})", rule);
  EXPECT_EQ(QString::fromUtf8(lastBody("/VoiceHub/rules/upsert")),
            R"({"voiceHubId":"h1","rules":[)" + expected + R"(],"enabled":false})");
  EXPECT_EQ(shown.last(), "Rules saved");
  EXPECT_FALSE(hub->rulesChanged());

  // Without an error rule it is added at the end; a hub without rules gets just it.
  EXPECT_EQ(QString::fromUtf8(OrderedJsonIo::toBytes(VoiceHubActionsController::rulesToSave(OrderedJson::array(), false))),
            "[" + QString(rule).replace(R"("enabled":true)", R"("enabled":false)") + "]");
}

TEST_F(VoiceHubActionsTest, ASayWithTextIsSentOnceAndAFailureKeepsTheText) {
  // The id contains a space so that the query check below can prove it is encoded as %20.
  serveHub(R"({"id":"h 1"})");
  VoiceHubActionsController* hub = openHub(QVariantMap{{"voiceHubId", "h 1"}});
  // Blank text is not sent at all, which keeps the later request count at two.
  hub->setSayText("   ");
  runTask(hub->say());
  EXPECT_TRUE(backend.requestsTo("/VoiceHub/command").isEmpty());

  backend.on("POST", "/VoiceHub/command", failure());
  hub->setSayText(" Dinner is ready ");
  runTask(hub->say());
  // The text stays exactly as typed, spaces included, so the user can send it again. Trimming
  // affects just the payload.
  EXPECT_EQ(hub->sayText(), " Dinner is ready ");
  EXPECT_FALSE(hub->sending());

  backend.on("POST", "/VoiceHub/command", envelope(QJsonValue()));
  runTask(hub->say());
  const auto sent = backend.requestsTo("/VoiceHub/command");
  // One failed and one successful attempt: a failure is not repeated without another call.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent.last().query.toString(QUrl::FullyEncoded), "userId=u1&voiceHubId=h%201");
  EXPECT_EQ(QString::fromUtf8(sent.last().body), R"({"command":"say","payload":{"text":"Dinner is ready"}})");
  EXPECT_TRUE(hub->sayText().isEmpty());
  EXPECT_EQ(shown.last(), "Sent to device");
}

TEST_F(VoiceHubActionsTest, APreselectedHubLoadsAfterTheFirstFrameAndAgainWhenTheListArrives) {
  backend.on("GET", "/VoiceHub/getByUserId",
             envelope(QJsonObject{{"voiceHubs", QJsonArray{object(R"({"id":"h1","wakeWord":"jarvis"})")}}}));
  // The queued answer is used up by the first request and the one registered above serves those
  // after it. So the list load is slow, while the hub's own settings load gets "jarvis" at once.
  backend.enqueue("GET", "/VoiceHub/getByUserId",
                  envelope(QJsonObject{{"voiceHubs", QJsonArray{object(R"({"id":"h1"})")}}}).after(Millis(500)));
  hubs.push_back(std::make_unique<VoiceHubActionsController>([this](QString text) { shown.append(text); }));
  VoiceHubActionsController* hub = hubs.back().get();
  hub->start();
  // The list request has to go out before the hub is opened, or the settings load would take the
  // slow answer instead.
  ASSERT_TRUE(waitFor([this] { return backend.requestsTo("/VoiceHub/getByUserId").size() == 1; }));
  hub->open(QVariantMap{{"voiceHubId", "h1"}});
  ASSERT_TRUE(waitFor([this, hub] {
    return hub->wakeWord() == "jarvis" && !hub->loadingSettings() && !hub->loadingRules() &&
           !backend.requestsTo("/VoiceHub/rules/get").isEmpty();
  }));
  settle();
  // One rules load so far, as the list has not arrived. Passing its 500 ms delay brings the list
  // in and triggers the second.
  EXPECT_EQ(backend.requestsTo("/VoiceHub/rules/get").size(), 1);
  clock.advance(Millis(600));
  ASSERT_TRUE(waitFor([this] { return backend.requestsTo("/VoiceHub/rules/get").size() == 2; }));
  EXPECT_TRUE(waitFor([hub] { return !hub->busy(); }));
  // Three requests to the same path: the list, the settings when the hub is opened, and the
  // settings again once the list is there.
  EXPECT_EQ(backend.requestsTo("/VoiceHub/getByUserId").size(), 3);
  EXPECT_EQ(hub->devices(), (QList<AlertRuleDevice>{{"h1", "h1"}}));
}
