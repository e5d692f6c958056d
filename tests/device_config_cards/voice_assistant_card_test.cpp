// The voice-assistant card of the device page: what a load makes of the
// backend's answer, the local snapshot choice and a voice hub's record, and
// what Save sends to the three stores.

#include "card_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/devices/presentation/controller/voice_assistant_card_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <memory>
#include <vector>

// Builds a voice-assistant card from a device kind, a record and a route type, loads it against
// the fake backend, then checks its switches, its hub fields and the requests it sends. Backend
// answers have to be registered before loaded() is called, since that runs the whole load before
// it hands the card back. A voice hub's card reads two answers, the device's configuration and the
// user's list of hubs, while a camera's card reads the configuration alone. Saves are checked
// against the exact body text, so key order and number format count as well.
class VoiceAssistantCardTest : public CardWorld {
protected:
  static QJsonObject voiceHubRecord() { return QJsonObject{{"deviceId", "vh-1"}}; }
  static QJsonObject cameraRecord() {
    return QJsonObject{{"deviceId", "cam-1"}, {"capabilities", QJsonObject{{"hasCamera", true}}}};
  }
  // A load that does not finish is reported with EXPECT, which does not end the test, so the card
  // is handed back either way.
  std::unique_ptr<VoiceAssistantCardController> loaded(const QString& kind, QJsonObject record,
                                                       const QString& routeType = {}) {
    auto card = std::make_unique<VoiceAssistantCardController>(context(kind, std::move(record), routeType));
    EXPECT_TRUE(runTask(card->load(), Millis(10000)));
    return card;
  }
  // The case loops call this again in each round, so that the next load finds that round's hub.
  void serveHub(const QJsonObject& hub) { backend.on("GET", "/VoiceHub/getByUserId", envelope(QJsonObject{{"voiceHubs", QJsonArray{hub}}})); }
};

TEST_F(VoiceAssistantCardTest, TheGateIsOnUnlessTheAnswerNamesItAndNullTurnsItOff) {
  struct Case {
    const char* what;
    QJsonObject answer;
    // The three values stand for the assistant, the wake phrase gate and the camera snapshots, in
    // that order: {false, true, false} has the gate alone on.
    VoiceAssistantSwitches switches;
  };
  // A gate key that is missing gives true, but one that is null gives false. Switches need not be
  // booleans: the text "true" and the number 1 turn the assistant on, and 0 turns the gate off.
  const std::vector<Case> cases = {
      {"nothing said", QJsonObject{}, {false, true, false}},
      {"a null gate", QJsonObject{{"wakePhraseGate", QJsonValue::Null}}, {false, false, false}},
      {"Pascal keys and texts", QJsonObject{{"AiAssistantEnabled", "true"}, {"WakePhraseGate", 0}}, {true, false, false}},
      {"everything on", QJsonObject{{"aiAssistantEnabled", 1}, {"wakePhraseGate", "yes"}}, {true, true, false}},
  };
  for (const Case& c : cases) {
    backend.on("GET", "/api/devices/vh-1/voice-assistant-config", envelope(c.answer));
    // This hub's id differs from the record's "vh-1", so the list holds no entry for the device
    // under test.
    serveHub(QJsonObject{{"id", "other"}});
    auto card = loaded("VoiceHub", voiceHubRecord(), "voicehub");
    EXPECT_EQ(card->edited(), c.switches) << c.what;
    // A load fills both sets of switches alike, and that is why there is nothing to save
    // afterwards.
    EXPECT_EQ(card->stored(), c.switches) << c.what;
    EXPECT_FALSE(card->canSave()) << c.what;
  }
}

TEST_F(VoiceAssistantCardTest, TheSnapshotChoiceSavedHereStandsInWhenTheBackendFailsOrSaysNothing) {
  // Has to be written before the first card loads. It stays in place for all the cases, so the
  // local choice is true in each of them.
  Preferences::instance().setBool(VoiceAssistantCardController::snapshotPrefKey("cam-1"), true);
  struct Case {
    const char* what;
    FakeReply answer;
    VoiceAssistantSwitches switches;
  };
  // An explicit false from the backend beats the local true. An error status, a missing key and a
  // null do not, so the third switch stays true there. The failing backend also shows the defaults
  // of the other two: assistant off, gate on.
  const std::vector<Case> cases = {
      {"a failing backend", FakeReply::json(QJsonObject{{"success", false}}, 500), {false, true, true}},
      {"no snapshot member", envelope(QJsonObject{{"aiAssistantEnabled", true}}), {true, true, true}},
      {"a null snapshot member", envelope(QJsonObject{{"sendCameraSnapshots", QJsonValue::Null}}), {false, true, true}},
      {"the backend's own", envelope(QJsonObject{{"sendCameraSnapshots", false}}), {false, true, false}},
  };
  for (const Case& c : cases) {
    backend.on("GET", "/api/devices/cam-1/voice-assistant-config", c.answer);
    auto card = loaded("Cameras", cameraRecord(), "Camera");
    EXPECT_EQ(card->edited(), c.switches) << c.what;
  }
}

TEST_F(VoiceAssistantCardTest, AVoiceHubsRecordFillsItsFields) {
  backend.on("GET", "/api/devices/vh-1/voice-assistant-config", envelope(QJsonObject{{"aiAssistantEnabled", true}}));
  struct Case {
    QJsonObject hub;
    QString wakeWord;
    QString voice;
    double volume;
    bool muted;
  };
  // Volume is held between 0 and 100, so 150 becomes 100 and -4 becomes 0, while a text such as
  // "loud" gives 80. The voice "default" is shown as an empty text. The text "true" does not mute,
  // and a missing wake word becomes "hey halvix".
  const std::vector<Case> cases = {
      {QJsonObject{{"id", "vh-1"}, {"wakeWord", "hey box"}, {"voice", "default"}, {"volume", 150}, {"muted", true}},
       "hey box", "", 100, true},
      {QJsonObject{{"Id", "vh-1"}, {"Voice", "alloy"}, {"Volume", "loud"}, {"Muted", "true"}}, "hey halvix", "alloy", 80,
       false},
      {QJsonObject{{"id", "vh-1"}, {"volume", -4}}, "hey halvix", "", 0, false},
  };
  for (const Case& c : cases) {
    serveHub(c.hub);
    auto card = loaded("VoiceHub", voiceHubRecord(), "voicehub");
    EXPECT_EQ(card->wakeWord(), c.wakeWord);
    EXPECT_EQ(card->voice(), c.voice);
    EXPECT_DOUBLE_EQ(card->volume(), c.volume);
    EXPECT_EQ(card->muted(), c.muted);
    // Adjusting a value on load is no edit: a volume cut from 150 to 100 must not offer a save by
    // itself.
    EXPECT_FALSE(card->voiceHubDirty());
  }
}

TEST_F(VoiceAssistantCardTest, AWakeWordEditAloneSavesBothTheConfigurationAndTheHub) {
  backend.on("GET", "/api/devices/vh-1/voice-assistant-config", envelope(QJsonObject{{"aiAssistantEnabled", true}}));
  backend.on("PUT", "/api/devices/vh-1/voice-assistant-config", envelope(QJsonObject{}));
  backend.on("PUT", "/VoiceHub/update", envelope(QJsonObject{}));
  // The half in 72.5 is there for the save below, which sends a whole number.
  serveHub(QJsonObject{{"id", "vh-1"}, {"wakeWord", "hey box"}, {"voice", "default"}, {"volume", 72.5}});
  auto card = loaded("VoiceHub", voiceHubRecord(), "voicehub");
  EXPECT_FALSE(card->canSave());
  card->setWakeWord("  hey there ");
  EXPECT_TRUE(card->canSave());

  ASSERT_TRUE(runTask(card->save(), Millis(10000)));
  const auto config = backend.requestsTo("/api/devices/vh-1/voice-assistant-config");
  // The first request to this path is the GET of the load, the second the PUT of the save.
  ASSERT_EQ(config.size(), 2);
  EXPECT_EQ(config[1].method, "PUT");
  // The configuration goes out although only a hub field was edited. A voice hub's body has no
  // snapshot key, unlike a camera's.
  EXPECT_EQ(config[1].body, R"({"aiAssistantEnabled":true,"wakePhraseGate":true})");
  const auto hub = backend.requestsTo("/VoiceHub/update");
  ASSERT_EQ(hub.size(), 1);
  EXPECT_EQ(hub[0].query.queryItemValue("userId"), "u1");
  EXPECT_EQ(hub[0].query.queryItemValue("deviceId"), "vh-1");
  // Shows what is changed on the way out: the wake word loses its outer blanks, the empty voice
  // turns back into "default", and 72.5 is rounded to 73.
  EXPECT_EQ(hub[0].body, R"({"WakeWord":"hey there","Voice":"default","Volume":73,"Muted":false})");
  EXPECT_EQ(page->messages, QStringList{"AI assistant settings saved"});
  EXPECT_FALSE(card->canSave());
}

TEST_F(VoiceAssistantCardTest, AFailedHubSaveKeepsTheCardDirtyAndSavingAgainRepeatsBoth) {
  backend.on("GET", "/api/devices/vh-1/voice-assistant-config", envelope(QJsonObject{}));
  backend.on("PUT", "/api/devices/vh-1/voice-assistant-config", envelope(QJsonObject{}));
  // Only the hub's store refuses, so this save gets halfway: the configuration has already been
  // accepted.
  backend.on("PUT", "/VoiceHub/update", FakeReply::json(QJsonObject{{"success", false}}, 500));
  serveHub(QJsonObject{{"id", "vh-1"}});
  auto card = loaded("VoiceHub", voiceHubRecord(), "voicehub");
  card->setAiAssistantEnabled(true);
  card->setMuted(true);
  // The mute has to come first for this to be ignored. The volume then keeps 80, the value used
  // when the hub's record names none.
  card->setVolume(30);  // the slider is off while muted
  EXPECT_DOUBLE_EQ(card->volume(), 80);
  // True here means that the task ran to its end, not that the save worked; the refusal shows in
  // the page's message.
  ASSERT_TRUE(runTask(card->save(), Millis(10000)));
  EXPECT_EQ(page->messages.value(page->messages.size() - 1), "Could not save AI assistant settings");
  EXPECT_TRUE(card->canSave());
  // The accepted configuration is not taken over as stored while the hub's half has failed. The
  // card therefore still differs from what is stored, and a second save needs no new edit.
  EXPECT_FALSE(card->stored().aiAssistantEnabled);

  backend.on("PUT", "/VoiceHub/update", envelope(QJsonObject{}));
  ASSERT_TRUE(runTask(card->save(), Millis(10000)));
  EXPECT_EQ(backend.requestsTo("/VoiceHub/update").size(), 2);
  EXPECT_EQ(backend.requestsTo("/VoiceHub/update").last().body,
            R"({"WakeWord":"hey halvix","Voice":"default","Volume":80,"Muted":true})");
  EXPECT_FALSE(card->canSave());
}

TEST_F(VoiceAssistantCardTest, ACamerasChoiceIsSentAndKeptOnThisComputer) {
  backend.on("GET", "/api/devices/cam-1/voice-assistant-config", envelope(QJsonObject{}));
  backend.on("PUT", "/api/devices/cam-1/voice-assistant-config", envelope(QJsonObject{}));
  auto card = loaded("Cameras", cameraRecord(), "Camera");
  EXPECT_FALSE(card->hasMic());
  card->setSendCameraSnapshots(true);
  ASSERT_TRUE(runTask(card->save(), Millis(10000)));
  // The gate is sent even for a device without a microphone, at its default of true.
  EXPECT_EQ(backend.requestsTo("/api/devices/cam-1/voice-assistant-config").last().body,
            R"({"aiAssistantEnabled":false,"wakePhraseGate":true,"sendCameraSnapshots":true})");
  // The key is spelled out instead of taken from snapshotPrefKey(), so a changed key format, which
  // would lose choices already saved, fails here.
  EXPECT_EQ(Preferences::instance().getBool("ai.send_camera_snapshots.cam-1"), std::optional<bool>(true));
  EXPECT_TRUE(backend.requestsTo("/VoiceHub/update").isEmpty());
}

TEST_F(VoiceAssistantCardTest, ADeviceThatCannotListenOrSeeLoadsNothingAndAnOddIdStaysOneSegment) {
  // No answer is registered yet, and none is needed: the load ends without a single request.
  auto plug = loaded("Extension", QJsonObject{{"deviceId", "plug-1"}});
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_FALSE(VoiceAssistantCardController::applies(plug->context()));

  // The wildcard answers whatever path the odd id leads to, so the path itself can be checked in
  // the log.
  backend.on("GET", "/api/devices/*", envelope(QJsonObject{}));
  auto odd = loaded("Cameras", QJsonObject{{"deviceId", "a/b?c#d"}}, "camera");
  ASSERT_EQ(backend.requests().size(), 1);
  // Left as they are, the slash would split the id into two segments, the question mark would
  // start the query and the hash the fragment.
  EXPECT_EQ(backend.requests()[0].path, "/api/devices/a%2Fb%3Fc%23d/voice-assistant-config");
}
