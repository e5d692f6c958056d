// The voice chat: who answers each utterance in the talk order, the page's
// language choices and restarts, the AI call entry, and pictures of the
// page's phases, its language sheet and live vision.

#include "support/device_screen_world.h"
#include "voice_ai/voice_fakes.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/app_action_registry.h"
#include "core/voice_assist/hold_to_talk_controller.h"
#include "shell/dashboard/main_bottom_nav.h"
#include "features/voice_ai/hold_to_talk/app_hold_to_talk_controller.h"
#include "core/local_ai/local_mcp_service.h"
#include "core/local_ai/local_mcp_tool_loop.h"
#include "features/voice_ai/ai_call_entry.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/navigation/navigator.h"
#include "features/voice_ai/wake/app_wake_word_host.h"
#include "features/voice_ai/wake/agent_speaker.h"
#include "core/voice_assist/wake/app_wake_word_listener.h"
#include "core/voice_assist/wake/wake_word_mute.h"
#include "features/voice_ai/realtime/realtime_conversation_screen.h"
#include "features/voice_ai/presentation/controller/voice_chat_overlay_controller.h"
#include "features/voice_ai/presentation/screens/live_vision_screen.h"
#include "features/voice_ai/presentation/screens/voice_chat_overlay.h"
#include "features/voice_ai/voice_chat_answerer.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/voice_ai/presentation/screens/voice_phase_view.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QUrlQuery>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The user's own engines, as the test scripts them.
class ScriptedToolLoop final : public LocalMcpToolLoop {
public:
  std::optional<QString> reply;
  QString limitNotice;
  QStringList asked;
  // Reaches its end without suspending, so the scripted reply is ready as soon as the task is
  // awaited. The listener may be empty, as the one ask() hands to the answerer is, hence the test
  // before calling it.
  QCoro::Task<std::optional<QString>> tryAsk(QString prompt, AiTurnListener onProgress) override {
    asked << prompt;
    if (onProgress) onProgress(AiTurnSignal::toolCallStarted);
    // Overwritten on each turn, also with empty text, so a notice belongs to the latest turn only.
    // It then waits in the base class until takeSelfLimitNotice() fetches and clears it.
    m_selfLimitNotice = limitNotice;
    co_return reply;
  }
};

// Puts scripted engines behind the process-wide hooks and the conversation's parts. The scripts
// are shared pointers, so a test can steer a fake and still read what it did after the code under
// test has replaced or dropped it.
class VoiceChatWorld : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    // The hook holds a plain pointer to a member of this fixture, so TearDown has to take it back
    // before the fixture is destroyed.
    LocalMcpToolLoop::setInstance(&loop);
    MediaPlayer::setFactory([this] { return std::make_unique<ScriptedPlayer>(player); });
  }
  // Unhooks everything that points into the fixture first and leaves the base class for last. The
  // checks in between run after every test built on this fixture, so each one also proves that no
  // voice file stays behind and that both allPrivate flags held.
  void TearDown() override {
    LocalMcpToolLoop::setInstance(nullptr);
    MediaPlayer::setFactory({});
    expectNoVoiceFilesLeft();
    EXPECT_TRUE(recorder->allPrivate);
    EXPECT_TRUE(player->allPrivate);
    DeviceScreenWorld::TearDown();
  }

  // Both credit endpoints fail with 404, so the hasApiKey flag is what decides whether the cloud
  // counts as usable.
  void cloud(bool on) {
    backend.on("GET", "/AiProvider/config", envelope(QJsonObject{{"provider", "halvix"}, {"hasApiKey", on}}));
    backend.on("GET", "/AiProvider/credits", failure(404));
    backend.on("GET", "/AiPlatform/credits", failure(404));
  }
  // The same reply and room id answer every turn until a test registers something else for the
  // endpoint.
  void cloudAnswers(const QString& text, const QString& room = QStringLiteral("room-9")) {
    backend.on("POST", "/ChatRoom/sendMessage", envelope(QJsonObject{{"chatRoomId", room}, {"message", text}}));
  }
  // Drives the answerer's waits on the fake clock.
  std::optional<QString> ask(VoiceChatAnswerer& answerer, const QString& text) {
    // Stays empty if the answerer has not finished when the loop below runs out, so a hanging turn
    // shows up as a failed comparison and not as an endless wait.
    std::optional<QString> reply;
    bool done = false;
    // The closure needs a name that lives until the function returns: a coroutine lambda reaches
    // its captures through the closure object, and a temporary one would be gone after the first
    // suspension.
    auto run = [&]() -> QCoro::Task<> {
      reply = co_await answerer.ask(text, AiTurnListener());
      done = true;
    };
    auto task = run();
    // The short real wait lets queued events through, then the fake clock moves on. At most 300
    // rounds of 20 ms give the answerer 6 seconds of its own time for about 0.6 seconds of real
    // waiting.
    for (int i = 0; i < 300 && !done; ++i) {
      QTest::qWait(2);
      clock.advance(20ms);
    }
    return reply;
  }

  // Hands out factories, not objects, so a conversation that is restarted gets new fakes on the
  // same scripts. That is why stt->listens goes from 1 to 2 across a change of language. The
  // factories capture the fixture and must not outlive it.
  VoiceConversationParts parts() {
    VoiceConversationParts p;
    p.stt = [this] { return scriptedStt(stt); };
    p.tts = [this] { return scriptedTts(tts); };
    p.recorder = [this] { return std::make_unique<ScriptedRecorder>(recorder); };
    return p;
  }

  ScriptedToolLoop loop;
  std::shared_ptr<SttScript> stt = std::make_shared<SttScript>();
  std::shared_ptr<TtsScript> tts = std::make_shared<TtsScript>();
  std::shared_ptr<RecorderScript> recorder = std::make_shared<RecorderScript>();
  std::shared_ptr<PlayerScript> player = std::make_shared<PlayerScript>();
};

// The answer when the cloud is not set up and the local engines give nothing. It arrives as the
// reply itself, not through the notice sink.
const char* const kNoCloudReply =
    "To talk to the cloud AI you need Halvix credits, a subscription, or your own AI key — set one up in AI settings. "
    "Or install an on-device model to talk offline.";

// One row of the talk-order table: the first fields set the scene, the last two are what the user
// must get. An empty notices list is a check too: it demands that the answerer stayed silent about
// how it found the answer.
struct AskCase {
  const char* name;
  bool cloud;
  QStringList order;
  bool toolServer;
  // No value means that the local engines could not answer, which is what makes the answerer look
  // elsewhere or give up.
  std::optional<QString> local;
  bool cloudFails;
  QString reply;
  QStringList notices;
};

// Takes the parameter through WithParamInterface because the fixture already brings the test base
// class; TestWithParam would bring a second one.
class AnswererTable : public VoiceChatWorld, public ::testing::WithParamInterface<AskCase> {};

// Everything is scripted before the answerer is made, so the result does not depend on whether it
// reads its settings when built or when asked.
TEST_P(AnswererTable, AnswersInTheTalkOrder) {
  const AskCase& c = GetParam();
  cloud(c.cloud);
  if (c.cloudFails)
    backend.on("POST", "/ChatRoom/sendMessage", failure(500));
  else
    cloudAnswers("From the cloud.");
  // An empty order leaves the preference unwritten, so those rows test the default order and not a
  // stored empty list.
  if (!c.order.isEmpty()) Preferences::instance().setStringList("voice_talk_priority_order_v1", c.order);
  Preferences::instance().setBool(LocalMcpService::activePreference, c.toolServer);
  loop.reply = c.local;
  VoiceChatAnswerer answerer;
  QStringList notices;
  answerer.setNoticeSink([&](const QString& n) { notices << n; });
  EXPECT_EQ(ask(answerer, "how warm is it"), std::optional<QString>(c.reply));
  EXPECT_EQ(notices, c.notices);
}

// Notices for a switch from one side to the other. They are compared word for word and go to the
// sink, apart from the reply.
const QString cloudDown = "Cloud AI was unavailable — trying your on-device AI.";
const QString localDown = "Your on-device AI was unavailable — answering via cloud.";

// The last two rows differ only in toolServer: both are answered by the cloud, but the switch is
// announced only when the local server is on. "both fail" traces as a 500 from the cloud, the
// cloudDown notice, no local reply, then the apology, which differs from the text for a cloud that
// was never set up. Test names may not hold spaces or commas, so "cloud first" becomes
// cloud_first; rows must stay distinct after that.
INSTANTIATE_TEST_SUITE_P(
    Orders, AnswererTable,
    ::testing::Values(
        AskCase{"no cloud, nothing local", false, {}, false, std::nullopt, false, kNoCloudReply, {}},
        AskCase{"no cloud, local answers", false, {}, false, QString("From here."), false, "From here.", {}},
        AskCase{"cloud first", true, {}, false, QString("From here."), false, "From the cloud.", {}},
        AskCase{"hub first means cloud first", true, {"hub", "onDevice"}, false, QString("From here."), false,
                "From the cloud.", {}},
        AskCase{"cloud fails, local answers", true, {}, false, QString("From here."), true, "From here.", {cloudDown}},
        AskCase{"both fail", true, {}, false, std::nullopt, true, "Sorry — I couldn't get a reply.", {cloudDown}},
        AskCase{"device first answers", true, {"onDevice"}, true, QString("From here."), false, "From here.", {}},
        AskCase{"device first fails with its server on", true, {"onDevice"}, true, std::nullopt, false,
                "From the cloud.", {localDown}},
        AskCase{"device first fails with its server off", true, {"onDevice"}, false, std::nullopt, false,
                "From the cloud.", {}}),
    [](const auto& info) { return QString::fromLatin1(info.param.name).replace(QRegularExpression("[^A-Za-z]+"), "_").toStdString(); });

TEST_F(VoiceChatWorld, TheFirstCloudTurnMakesTheRoomThatTheNextTurnUses) {
  cloud(true);
  cloudAnswers("Hi there.", "room-42");
  VoiceChatAnswerer answerer;
  ASSERT_EQ(ask(answerer, "hello"), std::optional<QString>("Hi there."));
  ASSERT_EQ(ask(answerer, "and again"), std::optional<QString>("Hi there."));
  const auto posted = backend.requestsTo("/ChatRoom/sendMessage");
  ASSERT_EQ(posted.size(), 2);
  // The first turn has no room to name. The id comes back with its reply, and the answerer has to
  // keep it, or every turn would start a new room and lose the thread.
  EXPECT_FALSE(posted[0].query.hasQueryItem("chatRoomId"));
  EXPECT_EQ(posted[0].query.queryItemValue("userId"), "u1");
  EXPECT_EQ(posted[1].query.queryItemValue("chatRoomId"), "room-42");
  EXPECT_EQ(posted[1].json().value("message").toString(), "and again");
  EXPECT_EQ(answerer.chatRoomId(), std::optional<QString>("room-42"));
}

TEST_F(VoiceChatWorld, TheVoiceChatKeepsWhatWasSaidForTheRoomItWasOpenedFrom) {
  cloud(true);
  cloudAnswers("Sunny.", "room-5");
  // Written before init(), which picks the conversation's language from it.
  Preferences::instance().setString("voiceAssist.sttLocale", "en-US");
  VoiceChatOverlayController overlay(std::nullopt, parts());
  ASSERT_TRUE(runTask(overlay.init()));
  ASSERT_TRUE(waitFor([&] { return stt->listens == 1; }));
  stt->say("weather please");
  // A second listen marks the end of the whole turn: the reply has been fetched and spoken, and
  // the conversation has gone back to the microphone. Checking the outcome earlier could miss the
  // answer's line.
  for (int i = 0; i < 300 && stt->listens < 2; ++i) {
    QTest::qWait(2);
    clock.advance(20ms);
  }
  ASSERT_EQ(stt->listens, 2);
  // A snapshot, not a live view, so it is fetched again after the next turn.
  VoiceChatOutcome outcome = overlay.outcome();
  EXPECT_EQ(outcome.roomId, std::optional<QString>("room-5"));
  // The flag tells the two sides apart: true for the user's words, false for the assistant's.
  EXPECT_EQ(outcome.lines, (QList<RealtimeTranscript>{{"weather please", true}, {"Sunny.", false}}));
  EXPECT_TRUE(outcome.filed) << "the cloud's room keeps that turn";

  // A turn the cloud could not take is answered here and kept only in the lines.
  backend.on("POST", "/ChatRoom/sendMessage", failure(500));
  // With the cloud now failing, the turn falls to the local loop, and the room on the server never
  // receives it.
  loop.reply = QStringLiteral("Done here.");
  stt->say("lamp off");
  for (int i = 0; i < 300 && stt->listens < 3; ++i) {
    QTest::qWait(2);
    clock.advance(20ms);
  }
  outcome = overlay.outcome();
  // Two turns of two lines each; the local turn is added to the earlier lines and does not replace
  // them.
  EXPECT_EQ(outcome.lines.size(), 4);
  EXPECT_EQ(outcome.lines.last().text, "Done here.");
  // One turn that the cloud's room lacks is enough to clear the flag for the whole conversation,
  // even though the first turn was filed. Whoever opened the voice chat can tell from it that the
  // room is incomplete.
  EXPECT_FALSE(outcome.filed);
}

TEST_F(VoiceChatWorld, ALimitNoticeOfTheLocalLoopIsShownOnce) {
  cloud(false);
  loop.limitNotice = "You reached your own daily limit.";
  VoiceChatAnswerer answerer;
  QStringList notices;
  answerer.setNoticeSink([&](const QString& n) { notices << n; });
  EXPECT_EQ(ask(answerer, "hello"), std::optional<QString>(kNoCloudReply));
  // The notice travels from the loop through the answerer to the sink, while the reply stays the
  // usual text for having no engine.
  EXPECT_EQ(notices, QStringList{"You reached your own daily limit."});
  EXPECT_TRUE(loop.takeSelfLimitNotice().isEmpty()) << "taking it clears it";
}

// Each row gives the saved locale, the first choice expected with its label, and the one choice
// that must be marked. Matching ignores case (ko-kr marks ko-KR) and accepts another region of a
// listed language (fa-AF marks fa-IR). A language that is not listed gets its own entry at the
// front, labelled with its code in capitals.
TEST_F(VoiceChatWorld, TheLanguageChoicesKeepTheCurrentLocaleOnceAndFirstWhenUnlisted) {
  for (const auto& [current, firstLocale, firstLabel, checkedLocale] :
       std::vector<std::tuple<QString, QString, QString, QString>>{{"ko-KR", "en-US", "English", "ko-KR"},
                                                                   {"ko-kr", "en-US", "English", "ko-KR"},
                                                                   {"xx-YY", "xx-YY", "XX", "xx-YY"},
                                                                   {"fa-AF", "en-US", "English", "fa-IR"}}) {
    Preferences::instance().setString("voiceAssist.sttLocale", current);
    VoiceChatOverlayController overlay(std::nullopt, parts());
    ASSERT_TRUE(runTask(overlay.init()));
    const QList<VoiceLanguageChoice> choices = overlay.languageChoices();
    // Only the xx-YY row has its own locale in front, so it expects the 18 listed languages plus
    // one. For ko-KR the front is en-US, the two differ, and the count stays at 18.
    EXPECT_EQ(choices.size(), firstLocale == current ? 19 : 18) << current.toStdString();
    EXPECT_EQ(choices.front().localeId, firstLocale);
    EXPECT_EQ(choices.front().label, firstLabel);
    // Gathers every marked choice, so a second mark fails the test just as a missing one does.
    QStringList checked;
    for (const auto& choice : choices)
      if (choice.current) checked << choice.localeId;
    EXPECT_EQ(checked, QStringList{checkedLocale}) << current.toStdString();
  }
}

TEST_F(VoiceChatWorld, ChoosingALanguageSavesItAndRestartsTheConversationInIt) {
  Preferences::instance().setString("voiceAssist.sttLocale", "en-US");
  VoiceChatOverlayController overlay(std::nullopt, parts());
  ASSERT_TRUE(runTask(overlay.init()));
  ASSERT_TRUE(waitFor([&] { return stt->listens == 1; }));
  // Kept only to compare identity: choosing the current language must leave the very same
  // conversation object in place.
  VoiceConversationController* english = overlay.conversation();
  ASSERT_TRUE(runTask(overlay.changeLanguage("en-US")));
  EXPECT_EQ(overlay.conversation(), english) << "the current language changes nothing";

  // Attached after the choice that changes nothing, so the count of one belongs to the switch to
  // German alone.
  QSignalSpy changed(&overlay, &VoiceChatOverlayController::conversationChanged);
  ASSERT_TRUE(runTask(overlay.changeLanguage("de-DE")));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(overlay.currentLocale(), "de-DE");
  EXPECT_EQ(overlay.currentLanguageName(), "Deutsch") << "each language by its own name";
  EXPECT_EQ(Preferences::instance().getString("voiceAssist.sttLocale"), std::optional<QString>("de-DE"));
  // The script counts listens across both conversations, so 2 means that the new one has opened
  // the microphone by itself.
  ASSERT_TRUE(waitFor([&] { return stt->listens == 2; }));
  // The recogniser is given the locale in lower case, while the preference and the conversation
  // keep the form that was chosen.
  EXPECT_EQ(stt->locales.back(), "de-de");
  EXPECT_EQ(overlay.conversation()->localeId(), std::optional<QString>("de-DE"));
  // Compares both ways: German must be marked and every other choice must not be.
  for (const auto& choice : overlay.languageChoices()) EXPECT_EQ(choice.current, choice.localeId == "de-DE");
}

// ---- The AI call entry.

class AiCallWorld : public VoiceChatWorld {
protected:
  // Replaces the two things the call entry asks the app for: the window to open on and the way to
  // open the voice chat. The voice chat is only counted here, so these tests see the decision to
  // open it without building the page.
  void SetUp() override {
    VoiceChatWorld::SetUp();
    window = host(new QWidget, QSize(480, 720));
    AiCallEntry::setContextProvider([this]() -> QWidget* { return window; });
    AiCallEntry::setOverlayOpener([this](QWidget*) -> QCoro::Task<> {
      // Counted before the possible throw, so an attempt that fails is still seen; the
      // fallback_fails row expects 1 for that reason.
      ++overlays;
      if (overlayFails) throw std::runtime_error("no room for the page");
      co_return;
    });
  }
  QWidget* window = nullptr;
  int overlays = 0;
  bool overlayFails = false;
};

TEST_F(AiCallWorld, ASecondCallWhileOneIsOpenOnlySaysSo) {
  // Holds the first conversation open until the test completes it, which leaves room to place a
  // second call in between.
  Completer<RealtimeOutcome> ended;
  int opened = 0;
  RealtimeConversationScreen::setOpener([&](QWidget*, RealtimeConversationRequest request) -> QCoro::Task<RealtimeOutcome> {
    ++opened;
    EXPECT_TRUE(request.asCall);
    const RealtimeOutcome outcome = co_await ended.future();
    co_return outcome;
  });
  std::optional<bool> first;
  auto call = [&]() -> QCoro::Task<> { first = co_await openHalvixAiCall(); };
  // A QCoro task starts running at once and goes on to its first real wait, here the future inside
  // the opener. That is why the call already counts as open on the next line, with no turn of the
  // event loop.
  auto firstCall = call();
  EXPECT_TRUE(AiCallEntry::isCallOpen());
  // The second call answers true although it opens nothing: the user does have a conversation, and
  // opened stays at 1.
  EXPECT_EQ(runTask(openHalvixAiCall()), std::optional(true));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(presenter.lastText(), AppLocalizations::of(window).text(tx::commCallAiAssistantAlreadyOpen));
  ended.complete(RealtimeOutcome{});
  ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
  // The open mark must go when the conversation ends, otherwise every later call would only be
  // told that one is already open.
  EXPECT_FALSE(AiCallEntry::isCallOpen());
  EXPECT_EQ(overlays, 0);
}

// One way for the realtime conversation to end, and what the caller and the user get from it. The
// name is used unchanged as the test's name, so it may hold only letters, digits and underscores.
struct CallCase {
  const char* name;
  bool realtimeThrows;
  RealtimeOutcome outcome;
  bool overlayFails;
  // What openHalvixAiCall() returns. It is false only in the row where the realtime screen throws;
  // running out of credit and a failed fallback still count as handled.
  bool answer;
  int overlays;
  const char* snack;  // the text key's English, or nothing
};

// Lets a table row set this one flag by name, leaving the rest of the outcome at its defaults.
RealtimeOutcome outOfCredit() {
  RealtimeOutcome o;
  o.outOfCredit = true;
  return o;
}

class AiCallTable : public AiCallWorld, public ::testing::WithParamInterface<CallCase> {};

TEST_P(AiCallTable, EndsAsTheRealtimeConversationDid) {
  const CallCase& c = GetParam();
  overlayFails = c.overlayFails;
  // Captures the row by value, so the stored opener has its own copy and does not lean on the
  // reference in the test body.
  RealtimeConversationScreen::setOpener([c](QWidget*, RealtimeConversationRequest) -> QCoro::Task<RealtimeOutcome> {
    if (c.realtimeThrows) throw std::runtime_error("webrtc failed");
    co_return c.outcome;
  });
  EXPECT_EQ(runTask(openHalvixAiCall()), std::optional(c.answer));
  EXPECT_EQ(overlays, c.overlays);
  EXPECT_EQ(presenter.lastText(), QString::fromUtf8(c.snack));
  // Checked for every row, the throwing one included: no way of ending may leave the call marked
  // as open.
  EXPECT_FALSE(AiCallEntry::isCallOpen());
}

// "Unavailable" and a thrown error are kept apart. An unavailable outcome leads to the voice chat,
// so one overlay is opened, and a message appears only if that fails as well. An exception ends
// the call with false, no overlay and no message.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AiCallTable,
    ::testing::Values(CallCase{"ended", false, {}, false, true, 0, ""},
                      CallCase{"out_of_credit", false, outOfCredit(), false, true, 0,
                               "You've used all your available AI credits. AI will work again when your allowance "
                               "resets, or after a top-up."},
                      CallCase{"falls_back", false, RealtimeOutcome::unavailable(), false, true, 1, ""},
                      CallCase{"fallback_fails", false, RealtimeOutcome::unavailable(), true, true, 1,
                               "Halvix AI can't answer right now."},
                      CallCase{"realtime_fails", true, {}, false, false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiCallWorld, WithoutRealtimeVoiceTheCallOpensTheVoiceChatAndWithoutAWindowNothing) {
  // An empty opener stands for a build without realtime voice, so the call goes straight to the
  // voice chat.
  RealtimeConversationScreen::setOpener({});
  EXPECT_EQ(runTask(openHalvixAiCall()), std::optional(true));
  EXPECT_EQ(overlays, 1);
  AiCallEntry::setContextProvider([]() -> QWidget* { return nullptr; });
  // With no window to open on, the answer is false and the overlay count stays at 1 from the call
  // before.
  EXPECT_EQ(runTask(openHalvixAiCall()), std::optional(false));
  EXPECT_EQ(overlays, 1);
}

TEST_F(AiCallWorld, CallingTheAssistantsTargetOpensItsConversationOrSaysItCannot) {
  // The call manager reaches the AI call only through this hook, so the test connects the two
  // itself and disconnects them at the end.
  AiCallTarget::setOpener([] { return openHalvixAiCall(); });
  ASSERT_TRUE(runTask(CallManager::instance().startCall(CallManager::assistantTarget, false)));
  EXPECT_EQ(overlays, 1) << "without realtime voice: the voice chat";
  AiCallEntry::setContextProvider([]() -> QWidget* { return nullptr; });
  ASSERT_TRUE(runTask(CallManager::instance().startCall(CallManager::assistantTarget, false)));
  EXPECT_EQ(overlays, 1);
  // The window still exists and can supply the expected text; only the provider has stopped
  // handing it out.
  EXPECT_EQ(presenter.lastText(), AppLocalizations::of(window).text(tx::commCallAiAssistantUnavailable));
  AiCallTarget::setOpener({});
}

// The wake-word host with the app's navigator: realtime voice when it is
// there; without it a wake opens the voice chat and an announcement is said
// by the agent speaker's own voice.
TEST_F(AiCallWorld, TheWakeHostOpensRealtimeVoiceElseTheVoiceChatOrTheSpeakersVoice) {
  auto* navigator = new Navigator;
  host(navigator, QSize(480, 720));
  AppNavigator::setKey(navigator);
  AgentSpeaker::setTtsFactory([this] { return scriptedTts(tts); });
  AppWakeWordHost::setSpeechFactory([] { return std::make_unique<DeafWakeSpeech>(); });
  ASSERT_EQ(runTask(WakeWordMute::setMuted(false)), std::optional(false));
  ASSERT_TRUE(runTask(AppWakeWordHost::start()));
  OpeningBrief brief;
  brief.text = QStringLiteral("You have a message from Sam. It says: hi");
  // A brief with relayed words must hold app actions back until the user has spoken, so that
  // somebody else's message cannot trigger them. The checks further down contrast it with the
  // brief of a wake, which allows them at once.
  brief.relayed = RelayedWords{QStringLiteral("Sam"), QStringLiteral("hi")};

  EXPECT_EQ(runTask(AgentSpeaker::announce(brief)), std::optional(true));
  EXPECT_EQ(tts->said, QStringList{brief.text});
  EXPECT_EQ(overlays, 0) << "an announcement never opens the voice chat";
  // Raises the listener's signal by hand, so no audio or recognition takes part in the wake.
  Q_EMIT AppWakeWordHost::listener()->wakes(WakeWordMatch{});
  ASSERT_TRUE(waitFor([&] { return overlays == 1; }));
  // The first wake conversation has to be over before the next part, which expects its
  // announcement and its wake each to open a conversation of their own.
  ASSERT_TRUE(waitFor([&] { return !AppWakeWordHost::isWakeConversationOpen(); }));

  QList<RealtimeConversationRequest> asked;
  RealtimeConversationScreen::setOpener([&](QWidget* on, RealtimeConversationRequest request) -> QCoro::Task<RealtimeOutcome> {
    // The wake host opens on the app's navigator, not on the window that the call entry's provider
    // returns.
    EXPECT_EQ(on, navigator);
    asked << request;
    co_return RealtimeOutcome{};
  });
  EXPECT_EQ(runTask(AgentSpeaker::announce(brief)), std::optional(true));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].brief.text, brief.text);
  EXPECT_FALSE(asked[0].brief.offersAppActions(false)) << "no app action before the user has spoken";
  EXPECT_TRUE(asked[0].brief.offersAppActions(true));
  EXPECT_FALSE(asked[0].asCall);
  EXPECT_FALSE(asked[0].chatRoomId.has_value());
  // Still the single entry from the first announcement: with realtime voice present, the speaker's
  // own voice must not say the text a second time.
  EXPECT_EQ(tts->said.size(), 1) << "the conversation said it";
  Q_EMIT AppWakeWordHost::listener()->wakes(WakeWordMatch{});
  ASSERT_TRUE(waitFor([&] { return asked.size() == 2; }));
  EXPECT_TRUE(asked[1].brief.text.isEmpty());
  EXPECT_TRUE(asked[1].brief.offersAppActions(false)) << "a wake is the user's own";
  // Unchanged since the first wake, so neither realtime conversation also opened the voice chat.
  EXPECT_EQ(overlays, 1);
  RealtimeConversationScreen::setOpener({});
  AppNavigator::setKey(nullptr);
}

// ---- The page and its pictures.

class VoiceChatScreenTest : public VoiceChatWorld {
protected:
  // Saves the locale before the controller exists, since the conversation starts in it, and
  // returns once that conversation is there. The closed flag is reset here and set by the page's
  // own close callback.
  VoiceChatOverlay* openPage(QString locale, VoiceConversationParts p) {
    Preferences::instance().setString("voiceAssist.sttLocale", locale);
    auto* controller = new VoiceChatOverlayController(std::nullopt, std::move(p));
    closed = false;
    auto* page = host(new VoiceChatOverlay(controller, [this] { closed = true; }), QSize(420, 720));
    waitFor([page] { return page->controller()->conversation() != nullptr; });
    settle(60);
    return page;
  }
  // A missing label gives a marker text, so the comparison fails with a readable message where a
  // null pointer would crash the run.
  QString shown(QWidget* page, const char* name) {
    auto* label = child<QLabel>(page, name);
    return label ? label->text() : QStringLiteral("<none>");
  }
  // Gives the page at most 200 rounds of 20 ms, 4 seconds on the fake clock. That covers the reply
  // delayed by 2 seconds in the phases test but is far short of its 60 seconds of speech, so the
  // page is still speaking when the loop ends.
  void drive(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      QTest::qWait(2);
      clock.advance(20ms);
    }
    settle(60);
  }
  // Light and dark, then Arabic from right to left.
  void shots(const QString& name, QWidget* window) {
    // The pictures go to a "voice" folder under HALVIX_SHOT_DIR, or under the temporary directory
    // when that is not set.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("voice"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      EXPECT_TRUE(window->grab().save(dir.filePath(name + (mode == HalvixThemeMode::light ? "_light.png" : "_dark.png"))));
    }
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    window->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    EXPECT_TRUE(window->grab().save(dir.filePath(name + "_rtl.png")));
    // Puts language, direction and theme back, because tests take pictures midway and go on
    // comparing texts on the same page.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }
  bool closed = false;
};

TEST_F(VoiceChatScreenTest, ThePageFollowsTheConversationThroughItsPhases) {
  cloud(true);
  backend.on("POST", "/ChatRoom/sendMessage",
             envelope(QJsonObject{{"chatRoomId", "r1"}, {"message", "It is sunny and 24 degrees in Tehran."}}).after(2000ms));
  // Long enough that the speech cannot end by itself while the speaking phase is checked, pictured
  // and then interrupted by the tap.
  tts->length = 60000ms;
  auto* page = openPage("en-US", parts());
  // Asked each time: a change of language replaces the texts.
  const auto t = [page]() -> const AppLocalizations& { return AppLocalizations::of(page); };
  ASSERT_TRUE(waitFor([&] { return stt->listens == 1; }));
  settle(60);
  EXPECT_EQ(shown(page, "voice-chat-phase-title"), t().text(tx::aiVoiceListening));
  EXPECT_TRUE(child<HalvixButton>(page, "voice-chat-cancel")->isVisible());
  EXPECT_TRUE(child<QLabel>(page, "voice-chat-phase-title")->isVisible());
  EXPECT_EQ(child<HalvixButton>(page, "voice-chat-language")->label().contains("English"), true);
  shots("overlay_listening", page);

  stt->say("what's the weather in Tehran");
  settle(60);
  EXPECT_EQ(shown(page, "voice-chat-phase-title"), t().text(tx::aiVoiceThinking));
  EXPECT_EQ(shown(page, "voice-chat-transcript"), "”what's the weather in Tehran”");
  shots("overlay_thinking", page);

  drive([&] { return page->controller()->conversation()->phase().value() == VoicePhase::speaking; });
  EXPECT_EQ(shown(page, "voice-chat-phase-title"), t().text(tx::aiVoiceSpeaking));
  EXPECT_EQ(shown(page, "voice-chat-reply"), "It is sunny and 24 degrees in Tehran.");
  // Posted straight to the conversation, so the notice line can be checked without making an
  // engine fail.
  page->controller()->conversation()->postNotice("Your on-device AI was unavailable — answering via cloud.");
  settle(60);
  EXPECT_EQ(shown(page, "voice-chat-notice-text"), "Your on-device AI was unavailable — answering via cloud.");
  shots("overlay_speaking", page);

  // A tap on the speaking picture interrupts, and the next turn listens.
  QTest::mouseClick(child<VoicePhaseView>(page, "voice-chat-phase"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return stt->listens == 2; }));

  QTest::mouseClick(child<HalvixButton>(page, "voice-chat-cancel"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return closed; }));
  // Closing only calls back to the test and leaves the page alive, so its controller can still be
  // asked whether the conversation really stopped.
  EXPECT_EQ(page->controller()->conversation()->phase().value(), VoicePhase::idle);
  settle(60);
  shots("overlay_idle", page);
}

TEST_F(VoiceChatScreenTest, APersianLocaleWithoutASpeechModelShowsTheError) {
  // Only the recogniser is swapped; the voice and the recorder stay scripted, so the error can
  // come from speech recognition alone.
  VoiceConversationParts p = parts();
  p.stt = [] { return std::make_unique<VoiceSttService>(); };  // the system recogniser, which has English only
  auto* page = openPage("fa-IR", p);
  ASSERT_TRUE(waitFor([&] { return page->controller()->conversation()->phase().value() == VoicePhase::error; }));
  settle(60);
  EXPECT_EQ(shown(page, "voice-chat-error"),
            "Speech recognition isn't available on this computer. Check that the speech recogniser is installed and the "
            "microphone is allowed.");
  EXPECT_EQ(shown(page, "voice-chat-phase-title"), AppLocalizations::of(page).text(tx::aiVoiceError));
  EXPECT_TRUE(child<HalvixButton>(page, "voice-chat-language")->label().contains("فارسی"));
  shots("overlay_error", page);
}

TEST_F(VoiceChatScreenTest, TheLanguageSheetMarksTheCurrentLanguageAndARowSwitchesToIt) {
  auto* page = openPage("ko-KR", parts());
  std::optional<QString> picked;
  // Builds a new sheet on each call and only reports the chosen row, so picking one here does not
  // change the page's own language.
  auto sheetOf = [&] { return page->buildLanguageSheet([&](const QString& locale) { picked = locale; }); };
  // The layout must hold a sheet when this is called. Taking an item out of a layout hands over
  // the item but does not delete the widget in it, so both are deleted, the widget first while the
  // item still points to it.
  auto dropSheet = [](QLayout* layout) {
    QLayoutItem* item = layout->takeAt(0);
    delete item->widget();
    delete item;
  };
  auto* sheet = new QWidget;
  auto* frame = new QVBoxLayout(sheet);
  frame->addWidget(sheetOf());
  // Hidden, not deleted: the page is still needed to build the later sheets.
  page->hide();
  sheet->resize(420, 720);
  sheet->show();
  settle(60);
  EXPECT_EQ(child<QLabel>(sheet, "voice-chat-language-title")->text(), AppLocalizations::of(sheet).text(tx::aiVoiceListeningLanguage));
  auto* korean = child<QPushButton>(sheet, "voice-chat-language-ko-KR");
  ASSERT_TRUE(korean);
  EXPECT_TRUE(korean->isChecked());
  // Korean is one of the listed languages, so no extra row is added.
  EXPECT_EQ(sheet->findChildren<QPushButton*>().size(), 18);
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("voice"));
  QDir().mkpath(dir.path());
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    runTask(AppTheme::setMode(mode));
    settleTheme();
    // A sheet takes its look when it is built, so each theme needs a new one before its picture is
    // taken.
    dropSheet(frame);
    frame->addWidget(sheetOf());
    settle(60);
    EXPECT_TRUE(sheet->grab().save(dir.filePath(mode == HalvixThemeMode::light ? "language_sheet_light.png" : "language_sheet_dark.png")));
  }
  // The sheet is built in the language and direction of its moment.
  runTask(AppTheme::setMode(HalvixThemeMode::light));
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  page->setLayoutDirection(Qt::RightToLeft);
  sheet->setLayoutDirection(Qt::RightToLeft);
  settleTheme();
  dropSheet(frame);
  frame->addWidget(sheetOf());
  settle(60);
  EXPECT_TRUE(sheet->grab().save(dir.filePath("language_sheet_rtl.png")));
  // Rows are named by locale id, not by their text, so German is found in the Arabic sheet too.
  QTest::mouseClick(child<QPushButton>(sheet, "voice-chat-language-de-DE"), Qt::LeftButton);
  EXPECT_EQ(picked, std::optional<QString>("de-DE"));
  runTask(LocaleController::instance().setLocale(std::nullopt));
  // The frame has no parent that would delete it, and its layout's current sheet goes with it.
  delete sheet;
}

TEST_F(VoiceChatScreenTest, LiveVisionOnlyTellsWhereItIsAvailable) {
  auto* page = host(new LiveVisionScreen, QSize(420, 720));
  settle(60);
  EXPECT_EQ(child<QLabel>(page, "live-vision-message")->text(), "Live camera vision is available on the phone app.");
  EXPECT_EQ(child<QLabel>(page, "live-vision-title")->text(), AppLocalizations::of(page).text(tx::aiVoiceLiveVision));
  // Opening the page must not touch the microphone, since all it does here is show a message.
  EXPECT_EQ(recorder->starts, 0);
  shots("live_vision", page);
}

}  // namespace

namespace {

// The navigation bar's AI icon held: the bar shows listening, the release
// performs the spoken command.
TEST_F(VoiceChatScreenTest, HoldingTheBarsAiIconListensAndTheReleasePerformsTheCommand) {
  QStringList performed;
  // Stands in for the real scroll action and notes its direction, so the test sees which command
  // the spoken words became.
  appActionRegistry().setExecutor("scroll", [&](const QJsonObject& args, const ActionContext&) -> QCoro::Task<QJsonValue> {
    performed << args.value("direction").toString();
    co_return QJsonValue(true);
  });
  HoldToTalkParts holdParts;
  holdParts.stt = [this] { return scriptedStt(stt); };
  holdParts.voice = [this] { return scriptedVoice(tts); };
  HoldToTalkController::setFactory([holdParts] { return std::make_unique<AppHoldToTalkController>(holdParts); });
  // The outer optional says that the task finished, the inner one is its empty result. Pinning
  // comes before the bar is built, so that the AI destination is there to be pressed.
  ASSERT_EQ(runTask(NavPrefs::setPinned("/dashboard/ai-room", true)), std::make_optional(std::optional<QString>()));
  auto* bar = host(new MainBottomNav("/dashboard"), QSize(420, MainBottomNav::barHeight));
  settle(60);
  QWidget* ai = bar->destinationWidget("/dashboard/ai-room");
  ASSERT_TRUE(ai);
  QTest::mousePress(ai, Qt::LeftButton, {}, ai->rect().center());
  // Moves the fake clock by exactly the hold delay, which turns the press into a hold without any
  // real waiting.
  clock.advance(MainBottomNav::holdDelay);
  settle(60);
  EXPECT_TRUE(bar->isListening());
  QTest::mouseRelease(ai, Qt::LeftButton, {}, ai->rect().center());
  settle(60);
  EXPECT_FALSE(bar->isListening());
  // The words arrive after the release, when the bar no longer shows listening: letting go ends
  // the hold but must not drop the utterance still being recognised.
  stt->say("scroll down");
  ASSERT_TRUE(waitFor([&] { return !performed.isEmpty(); }));
  // Compares the whole list, so a command performed twice would fail as well.
  EXPECT_EQ(performed, QStringList{"down"});

  // Held again for the pictures, last: their language changes rebuild the
  // bar's buttons.
  QTest::mousePress(ai, Qt::LeftButton, {}, ai->rect().center());
  clock.advance(MainBottomNav::holdDelay);
  settle(60);
  EXPECT_TRUE(bar->isListening());
  shots("nav_bar_listening", bar);
}

}  // namespace
