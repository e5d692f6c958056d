// The turn-based voice conversation on scripted speech parts and the TLS
// fake backend: both roads, the voice turn's answers, stops, notices and
// the recogniser fallback; no voice file outlives a test or was readable
// by anyone else.

#include "support/test_world.h"
#include "voice_ai/voice_fakes.h"

#include "features/voice_ai/voice_conversation_controller.h"

#include <QDir>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Drives a voice conversation controller through whole turns, with scripted parts for hearing,
// speaking, recording and playing. Without further setup a turn stays local: the recogniser's
// final text goes to the ask callback and the reply to the scripted voice. After bridgedProfile
// the controller records windows and posts them to the voice turn endpoint. Tests set the scripts
// and backend replies first, then call make and start, and then turn the event loop and the fake
// clock with until. A second listen or a second recorder start is the usual sign that the turn
// before it has ended.
class VoiceConversationTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    // The factory captures the fixture, so TearDown has to clear it before the fixture is
    // destroyed.
    MediaPlayer::setFactory([this] { return std::make_unique<ScriptedPlayer>(player); });
  }
  void TearDown() override {
    // The controller goes first, because its callbacks point back into this fixture and it may
    // still own a recorder with an open clip.
    controller.reset();
    // Real time for deferred deletions and queued events, so that the folder check below sees the
    // final state.
    QTest::qWait(20);
    MediaPlayer::setFactory({});
    expectNoVoiceFilesLeft();
    // These flags start as true and are only ever set to false, so one file readable by others at
    // any point in the test is enough to fail here.
    EXPECT_TRUE(recorder->allPrivate);
    EXPECT_TRUE(player->allPrivate);
  }

  // A voice profile that routes speech through one of the user's hosts.
  void bridgedProfile() {
    // Has to be in place before start, since the profile decides whether the turn records a window
    // for the backend or uses the local recogniser.
    backend.on("GET", "/AiProvider/voice",
               FakeReply::json(QJsonObject{{"sttProvider", "hub"}, {"sttHostDeviceId", "desk-1"}, {"ttsProvider", "managed"}}));
  }

  // Builds the controller under test and keeps it in the fixture. A second call destroys the
  // previous controller, so a reference from an earlier call must not be used afterwards.
  VoiceConversationController& make(QString locale = QStringLiteral("en-US")) {
    VoiceConversationParts parts;
    parts.stt = [this] { return scriptedStt(stt); };
    parts.tts = [this] { return scriptedTts(tts); };
    parts.recorder = [this] { return std::make_unique<ScriptedRecorder>(recorder); };
    // A fixed seed, so that whatever is drawn from it is the same on each run.
    parts.presenceSeed = 3;
    controller = std::make_unique<VoiceConversationController>(
        [this](QString text, AiTurnListener) -> QCoro::Task<QString> {
          // Noted before the failure below, so a question whose answer fails still counts as
          // asked.
          asked << text;
          // The lambda is a coroutine, so this exception is stored in the task and reaches the
          // controller when it awaits the answer, not when it makes the call.
          if (askFails) throw std::runtime_error("model offline");
          co_return QStringLiteral("Reply to ") + text;
        },
        locale, parts);
    return *controller;
  }

  // Gives pending work about 25 ms of real time while the fake time stands still, so no timer
  // comes closer to its end.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QTest::qWait(5);
      clock.advance(0ms);
    }
  }
  // Turns the event loop and the fake clock together until `done`.
  bool until(const std::function<bool()>& done, Millis step = 200ms, int steps = 200) {
    // The defaults cover up to 200 steps of 200 ms, which is 40 s of fake time in well under a
    // second or so of real time. A condition that holds only briefly needs a smaller step, or one
    // advance may jump over it.
    for (int i = 0; i < steps && !done(); ++i) {
      QTest::qWait(2);
      clock.advance(step);
    }
    // Asked once more, because the last advance may be the one that fulfils it.
    return done();
  }

  // The scripts are shared with the parts, so a test can change them while the conversation runs
  // and TearDown can still read them once the controller is gone.
  std::shared_ptr<SttScript> stt = std::make_shared<SttScript>();
  std::shared_ptr<TtsScript> tts = std::make_shared<TtsScript>();
  std::shared_ptr<RecorderScript> recorder = std::make_shared<RecorderScript>();
  std::shared_ptr<PlayerScript> player = std::make_shared<PlayerScript>();
  std::unique_ptr<VoiceConversationController> controller;
  // The questions as the controller passed them on, in order.
  QStringList asked;
  bool askFails = false;
};

TEST_F(VoiceConversationTest, OnThisComputerAnUtteranceIsAnsweredSpokenAndTheNextTurnListens) {
  auto& c = make(QStringLiteral("fa-IR"));
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  EXPECT_EQ(c.phase().value(), VoicePhase::listening);
  // The recogniser gets the locale in lower case, while the voice below gets it as it was given to
  // make.
  EXPECT_EQ(stt->locales.front(), "fa-ir");
  // A partial result shows in the transcript but does not end the turn; only the final result from
  // say does.
  stt->partial("what ti");
  EXPECT_EQ(c.transcript().value(), "what ti");
  // The outer spaces must be gone from the question and from the reply built out of it.
  stt->say("  what time is it ");
  ASSERT_TRUE(until([&] { return stt->listens == 2; }));
  EXPECT_EQ(asked, QStringList{"what time is it"});
  EXPECT_EQ(c.transcript().value(), "") << "the next turn starts with an empty transcript";
  EXPECT_EQ(c.reply().value(), "Reply to what time is it");
  EXPECT_EQ(tts->said.back(), "Reply to what time is it");
  EXPECT_EQ(tts->languages.back(), "fa-IR");
  // The local road never touches the backend's voice turn.
  EXPECT_TRUE(backend.requestsTo("/Speech/voiceTurn").isEmpty());
}

TEST_F(VoiceConversationTest, ABlankTranscriptListensAgainWithoutAsking) {
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  // Only spaces: after trimming nothing is left to ask, so the controller must go straight back to
  // listening.
  stt->say("   ");
  ASSERT_TRUE(until([&] { return stt->listens == 2; }));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(c.phase().value(), VoicePhase::listening);
}

TEST_F(VoiceConversationTest, AFailingAnswerIsANoticeAndTheConversationGoesOn) {
  askFails = true;
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  stt->say("hello");
  ASSERT_TRUE(until([&] { return stt->listens == 2; }));
  // The text of the exception follows a fixed prefix. A failed answer is a passing notice, while
  // the error value is kept for what ends the conversation.
  EXPECT_EQ(c.notice().value(), std::optional<QString>("AI error: model offline"));
  EXPECT_EQ(c.error().value(), std::nullopt);
}

TEST_F(VoiceConversationTest, AReplyThatCannotBeSpokenStaysAsText) {
  // The scripted voice now answers false and logs nothing, so the reply can only be seen as text.
  tts->refuse = true;
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  stt->say("hello");
  ASSERT_TRUE(until([&] { return stt->listens == 2; }));
  EXPECT_EQ(c.reply().value(), "Reply to hello");
  EXPECT_EQ(c.notice().value(), std::optional<QString>("Couldn't speak the reply out loud — showing it as text."));
}

TEST_F(VoiceConversationTest, TheOrderFallsThroughToWhisperAndTheSwitchingFallbackIsTriedOnce) {
  // The first two kinds report that they are not ready, so a listen can only come from the third.
  stt->ready = {{SttEngineKind::system, false}, {SttEngineKind::whisper, false}, {SttEngineKind::whisperCli, true}};
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), std::nullopt)
      << "the order's next engine listened; the user's choice stays as it was";

  // Nothing is ready in a second conversation: the fallback runs once, then the error.
  stt->ready = {};
  // Cleared so that the counts below belong to the second conversation alone.
  stt->prepares.clear();
  // This destroys the first controller, so c dangles from here on.
  auto& second = make();
  second.start();
  ASSERT_TRUE(until([&] { return second.phase().value() == VoicePhase::error; }));
  // The count after the first failed start is the baseline for the second one.
  const int prepared = stt->prepares[SttEngineKind::whisper];
  EXPECT_EQ(second.error().value(),
            std::optional<QString>("Speech recognition isn't available on this computer. Check that the speech "
                                   "recogniser is installed and the microphone is allowed."));
  second.start();
  // The first start also ended in the error phase, so the wait asks as well that the conversation
  // has stopped running.
  ASSERT_TRUE(until([&] { return second.phase().value() == VoicePhase::error && !second.isRunning(); }));
  settle();
  // The second start asks the service again, but no longer switches kinds to Whisper.
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), std::optional<QString>("whisperCli"));
  // One more prepare is allowed for the ordinary walk through the engines; a repeated fallback
  // would add another.
  EXPECT_LE(stt->prepares[SttEngineKind::whisper], prepared + 1);
}

TEST_F(VoiceConversationTest, AListenThatFailsIsAMicrophoneErrorThatAStopLeavesOnScreen) {
  // The fake throws before it counts the listen, so the wait below has to look at the phase
  // instead of the count.
  stt->failListen = true;
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return c.phase().value() == VoicePhase::error; }));
  EXPECT_EQ(c.error().value(), std::optional<QString>("Microphone error: device busy"));
  EXPECT_FALSE(c.isRunning());
  // Stopping a conversation that has already failed must not turn the phase back to idle or wipe
  // the message before the user has read it.
  c.stop();
  EXPECT_EQ(c.phase().value(), VoicePhase::error);
  EXPECT_EQ(c.error().value(), std::optional<QString>("Microphone error: device busy"));
}

TEST_F(VoiceConversationTest, TwoNoticesTwoSecondsApartEachLastFiveSeconds) {
  auto& c = make();
  // Notices need no running conversation. The first is posted at 0 s and the second at 2 s. At 5.5
  // s the first timer would already have fired, and at 7 s the second one is due.
  c.postNotice("first");
  clock.advance(2000ms);
  c.postNotice("second");
  clock.advance(3500ms);
  EXPECT_EQ(c.notice().value(), std::optional<QString>("second")) << "the first one's timer leaves the second alone";
  clock.advance(1500ms);
  EXPECT_EQ(c.notice().value(), std::nullopt);
}

TEST_F(VoiceConversationTest, AShortWindowIsNotPostedAndTheNextWindowStartsAtOnce) {
  bridgedProfile();
  recorder->windowBytes = 2047;
  auto& c = make();
  c.start();
  // A third start means that two windows were finished and dropped. The comparison is not exact
  // because windows follow each other without a pause and one step may pass more than one.
  ASSERT_TRUE(until([&] { return recorder->starts >= 3; }));
  EXPECT_TRUE(backend.requestsTo("/Speech/voiceTurn").isEmpty());
  EXPECT_EQ(stt->listens, 0);
  // Left alone, the windows would go on; the stop and the settling let the current one end before
  // TearDown looks for files.
  c.stop();
  settle();
}

// One answer of the backend to a posted window, and the road the conversation must take after it.
struct VoiceTurnCase {
  const char* name;
  FakeReply reply;
  // After the answer: another window (backend road), or this computer's recogniser.
  bool staysOnBackend;
};

// The base fixture is already a test class, so only the parameter interface is added to it.
class VoiceTurnAnswers : public VoiceConversationTest, public ::testing::WithParamInterface<VoiceTurnCase> {};

// A 204 means that nothing was heard and the backend road goes on. The 500 and the 404 move the
// conversation to the local recogniser.
TEST_P(VoiceTurnAnswers, DecideTheRoadOfTheNextTurn) {
  bridgedProfile();
  backend.on("POST", "/Speech/voiceTurn", GetParam().reply);
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return backend.requestsTo("/Speech/voiceTurn").size() == 1; }));
  const RecordedRequest posted = backend.requestsTo("/Speech/voiceTurn").front();
  EXPECT_EQ(posted.header("Authorization"), "Bearer access-1");
  EXPECT_EQ(posted.header("Content-Type"), "audio/wav");
  // The whole window is posted: the recorder script's default of 8000 bytes, made of RIFF and 7996
  // filler bytes.
  EXPECT_EQ(posted.body.size(), 8000);
  EXPECT_TRUE(posted.body.startsWith("RIFF"));
  if (GetParam().staysOnBackend) {
    ASSERT_TRUE(until([&] { return recorder->starts == 2; }));
    EXPECT_EQ(stt->listens, 0);
  } else {
    ASSERT_TRUE(until([&] { return stt->listens == 1; }));
    // For good: the user's next utterances stay on this computer.
    stt->say("and now");
    ASSERT_TRUE(until([&] { return stt->listens == 2; }));
    // Still the single window from before the switch, even after another full turn.
    EXPECT_EQ(recorder->starts, 1);
    EXPECT_EQ(backend.requestsTo("/Speech/voiceTurn").size(), 1);
  }
  c.stop();
  settle();
}

INSTANTIATE_TEST_SUITE_P(Answers, VoiceTurnAnswers,
                         ::testing::Values(VoiceTurnCase{"nothing heard", FakeReply::raw(204), true},
                                           VoiceTurnCase{"server error", FakeReply::raw(500, "boom"), false},
                                           VoiceTurnCase{"not found", FakeReply::raw(404), false}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "nothing heard" becomes "nothing_heard".
                           QString name = QString::fromLatin1(info.param.name);
                           return name.replace(' ', '_').toStdString();
                         });

TEST_F(VoiceConversationTest, ASpokenAnswerPlaysItsAudioAndShowsTheDecodedHeaders) {
  bridgedProfile();
  const QByteArray wav = "RIFF" + QByteArray(3000, 'w');
  // Neither this text nor the dash in the reply is ASCII, so both travel percent-encoded in the
  // headers and must come out decoded.
  const QString transcript = QString::fromUtf8("چراغ آشپزخانه را روشن کن");
  const QString reply = QStringLiteral("Done — the light is on.");
  backend.on("POST", "/Speech/voiceTurn",
             FakeReply::raw(200, wav, "audio/wav")
                 .withHeader("x-transcript", QUrl::toPercentEncoding(transcript))
                 .withHeader("x-reply", QUrl::toPercentEncoding(reply)));
  // With no length the playback would end within the same step, and the speaking phase could not
  // be seen.
  player->length = 1500ms;
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return player->played.size() == 1; }));
  EXPECT_EQ(player->played.front(), wav);
  EXPECT_EQ(c.transcript().value(), transcript);
  EXPECT_EQ(c.reply().value(), reply);
  EXPECT_EQ(c.phase().value(), VoicePhase::speaking);
  // A slow answer may be preceded by a spoken backchannel; the reply itself is not spoken.
  EXPECT_FALSE(tts->said.contains(reply)) << "the backend's audio is played, not spoken again";
  // The next window starts only after the playback, so by now the file must have been removed.
  ASSERT_TRUE(until([&] { return recorder->starts == 2; }));
  EXPECT_FALSE(QFile::exists(player->files.front())) << "the reply's file goes once it was played";
  c.stop();
  settle();
}

TEST_F(VoiceConversationTest, AnAnswerWithoutAudioSpeaksTheReplyText) {
  bridgedProfile();
  // An empty body leaves nothing to play, so the decoded header text has to go to the voice.
  backend.on("POST", "/Speech/voiceTurn", FakeReply::raw(200).withHeader("x-reply", "It%20is%20noon"));
  auto& c = make();
  c.start();
  // A slow answer may be preceded by a spoken backchannel; the reply is what must be said.
  ASSERT_TRUE(until([&] { return tts->said.contains("It is noon"); }));
  EXPECT_TRUE(player->played.isEmpty());
  ASSERT_TRUE(until([&] { return recorder->starts == 2; }));
  c.stop();
  settle();
}

TEST_F(VoiceConversationTest, AStopDuringTheWindowPostsNothingAndLeavesTheConversationIdle) {
  bridgedProfile();
  backend.on("POST", "/Speech/voiceTurn", FakeReply::raw(204));
  auto& c = make();
  c.start();
  // Small steps, so that hardly any of the window has passed when its start is noticed.
  ASSERT_TRUE(until([&] { return recorder->starts == 1; }, 10ms));
  clock.advance(3000ms);
  c.stop();
  // The condition never holds, so this simply lets 20 steps of 500 ms pass. In those 10 s a window
  // that was not really stopped would end and be posted.
  ASSERT_TRUE(until([&] { return false; }, 500ms, 20) == false);
  EXPECT_TRUE(backend.requestsTo("/Speech/voiceTurn").isEmpty());
  EXPECT_EQ(c.phase().value(), VoicePhase::idle);
  EXPECT_EQ(recorder->starts, 1);
}

TEST_F(VoiceConversationTest, ARefusedMicrophoneStopsTheBackendRoadWithItsError) {
  bridgedProfile();
  // The permission is asked before a window starts, and a refusal ends the conversation instead of
  // moving it to the local recogniser.
  recorder->permission = false;
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return c.phase().value() == VoicePhase::error; }));
  EXPECT_EQ(c.error().value(), std::optional<QString>("Microphone permission not granted."));
  EXPECT_FALSE(c.isRunning());
}

TEST_F(VoiceConversationTest, ABargeInSilencesTheReplyAndTheNextTurnListens) {
  // Long enough that the reply cannot end by itself during the test.
  tts->length = 5000ms;
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  stt->say("tell me a story");
  ASSERT_TRUE(until([&] { return c.phase().value() == VoicePhase::speaking; }, 50ms));
  c.userStartedSpeaking();
  // At most 50 steps of 10 ms, so half a second against a reply of five: only the interruption can
  // have brought this listen.
  ASSERT_TRUE(until([&] { return stt->listens == 2; }, 10ms, 50));
  // The scripted voice answers false both when it refuses and when it is stopped, so the
  // controller has to tell the two apart itself.
  EXPECT_EQ(c.notice().value(), std::nullopt) << "a reply cut off by the user is not a failure";
}

TEST_F(VoiceConversationTest, NothingChangesOnceDisposed) {
  auto& c = make();
  c.start();
  ASSERT_TRUE(until([&] { return stt->listens == 1; }));
  EXPECT_TRUE(runTask(c.dispose()));
  c.postNotice("late");
  // A disposed controller ignores a new start, so the listen count stays at one.
  c.start();
  settle();
  EXPECT_EQ(c.notice().value(), std::nullopt);
  EXPECT_EQ(stt->listens, 1);
}

}  // namespace
