// AI Studio's spoken turns: the microphone's pointer sequences (the 700 ms
// minimum, 60 px away to cancel, a lost pointer), a real clip from
// GStreamer's test source sent as a new conversation, "SendVoice" in a room,
// a dropped hub send found delivered, not recorded (Retry over REST) or
// unreachable, the failures' sentences, and spoken replies played from a
// private file that is gone once played.

#include "ai_studio_world.h"

#include "features/ai_studio/presentation/widgets/ai_studio_mic_button.h"
#include "l10n/keys/msg.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString replyWav() { return QString::fromLatin1(QByteArray("RIFF\x24\0\0\0WAVEfmt spoken-reply", 28).toBase64()); }

// Adds a hand on the microphone button to the shared world. Press, move and release go to the real
// button as mouse events, so its own distance and timing rules are what is tested, while time
// moves on the test clock.
class AiStudioVoiceTest : public AiStudioWorld {
protected:
  // The base sets up first, then the answers for a new spoken conversation are added. Room v1
  // holds the user's clip and a written assistant reply without audio; a test below counts on that
  // to see the spoken reply added as a third row.
  void SetUp() override {
    AiStudioWorld::SetUp();
    backend.on("POST", "/VoiceChat/processJson", ok(QJsonObject{{"chatRoomId", "v1"}, {"audioBase64", replyWav()}}));
    backend.on("GET", "/ChatRoom/v1",
               ok(roomJson("v1", QJsonArray{voiceTurnJson("user", StudioRecorder::clipBase64()),
                                            turnJson("assistant", "The heater is on.")})));
  }
  AiStudioMicButton* micButton() const { return view->micButton(); }
  // In screen coordinates, so a drag can be written as an offset from the press, even to a point
  // outside the button.
  QPointF centre() const { return micButton()->mapToGlobal(QPointF(micButton()->rect().center())); }
  void pointer(QEvent::Type type, const QPointF& global) {
    AiStudioMicButton* b = micButton();
    const QPointF local = b->mapFromGlobal(global);
    // For a release, Qt reports the buttons still held afterwards, so the left one must no longer
    // be among them.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent() delivers at once: the button's handler has run when pointer() returns.
    QCoreApplication::sendEvent(b, &e);
  }
  void press() {
    pointer(QEvent::MouseButtonPress, centre());
    // Lets the work queued by the press run before the caller looks at the recording state.
    QCoreApplication::processEvents();
  }
  void release() { pointer(QEvent::MouseButtonRelease, centre()); }
  // A press held `ms` on the app clock, then released; waits for the turn to settle.
  void hold(int ms) {
    press();
    clock.advance(Millis(ms));
    QCoreApplication::processEvents();
    release();
    ASSERT_TRUE(driveUntil([&] { return !studio->isRecording() && mic->calls.contains("stop"); }));
    settle();
  }
};

// The release comes at once, yet the recorder may stop only when 700 ms have gone by since the
// press; the clip then goes out as a normal turn.
TEST_F(AiStudioVoiceTest, AShortTapStillRecordsSevenHundredMilliseconds) {
  open();
  const qint64 pressedAt = clock.monotonicMs();
  press();
  ASSERT_TRUE(studio->isRecording()) << "the button shows the recording at once";
  EXPECT_FALSE(view->input()->isEnabled());
  // Let go at 0 ms. The stop is now pending, and only the clock can bring it about.
  release();
  clock.advance(Millis(698));
  QCoreApplication::processEvents();
  EXPECT_TRUE(mic->stopsAtMs.isEmpty()) << "still recording at 699 ms";
  // 698 + 2 reaches the 700 ms minimum. The bounds below allow 5 ms on top for the steps between
  // timer and recorder.
  clock.advance(Millis(2));
  ASSERT_TRUE(driveUntil([&] { return !mic->stopsAtMs.isEmpty(); }));
  EXPECT_GE(mic->stopsAtMs.first() - pressedAt, 700);
  EXPECT_LE(mic->stopsAtMs.first() - pressedAt, 705);
  // No room was open, so the clip goes over REST, and the room appears once the answer names it.
  ASSERT_TRUE(driveUntil([&] { return studio->room().has_value(); }));
  const auto sent = backend.requestsTo("/VoiceChat/processJson");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().value("audioBase64").toString(), StudioRecorder::clipBase64());
  EXPECT_EQ(sent[0].json().value("chatRoomId").toString(), "") << "a new conversation";
  EXPECT_TRUE(sent[0].json().value("remember").toBool());
  EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
  EXPECT_TRUE(view->input()->isEnabled());
}

// Distance counts from the press point, in any direction, and 60 px is already a cancel: 59 px
// sideways goes on recording, 60 px straight up ends it.
TEST_F(AiStudioVoiceTest, DraggingSixtyPixelsAwayCancelsAndFiftyNineDoesNot) {
  open();
  press();
  pointer(QEvent::MouseMove, centre() + QPointF(59, 0));
  settle();
  EXPECT_TRUE(studio->isRecording()) << "59 px away is still a recording, even off the button";
  EXPECT_FALSE(studio->isCancelArmed());
  pointer(QEvent::MouseMove, centre() + QPointF(0, -60));
  ASSERT_TRUE(driveUntil([&] { return !studio->isRecording(); }));
  EXPECT_TRUE(shown().contains(t().text(tx::msgVoiceCancelled)));
  // The finger still comes up after a cancel. That release belongs to no recording and must not
  // send the clip.
  release();
  settle();
  // Goes well past the 700 ms minimum, so a stop timer left over from the press would show itself
  // here.
  clock.advance(Millis(1000));
  settle();
  EXPECT_TRUE(backend.requestsTo("/VoiceChat/processJson").isEmpty()) << "the release sends nothing";
  EXPECT_TRUE(studio->messages().isEmpty());
  EXPECT_TRUE(voiceFiles().isEmpty()) << "the cancelled clip is deleted";

  // Back over the button within 60 px of the press: recording goes on.
  mic->calls.clear();
  press();
  // 70 px ends the recording at once. Moving back to the centre and letting go there does not take
  // it up again, so no row appears.
  pointer(QEvent::MouseMove, centre() + QPointF(70, 0));
  ASSERT_TRUE(driveUntil([&] { return !studio->isRecording(); }));
  pointer(QEvent::MouseMove, centre());
  release();
  settle();
  EXPECT_TRUE(studio->messages().isEmpty());
}

// When the system takes the pointer away, no release will ever follow. Without a cancel here the
// microphone would stay on.
TEST_F(AiStudioVoiceTest, ALostPointerCancels) {
  open();
  press();
  QEvent ungrab(QEvent::UngrabMouse);
  QCoreApplication::sendEvent(micButton(), &ungrab);
  ASSERT_TRUE(driveUntil([&] { return !studio->isRecording(); }));
  // Past the minimum length, so a send that was merely delayed would be seen.
  clock.advance(Millis(1000));
  settle();
  EXPECT_TRUE(backend.requestsTo("/VoiceChat/processJson").isEmpty());
  EXPECT_TRUE(mic->calls.contains("stop")) << "the recorder was stopped";
  EXPECT_TRUE(voiceFiles().isEmpty());
}

// The one test with a real recorder: a GStreamer sine source takes the microphone's place, and the
// sound is followed from the recorded WAV to the reply's file on disk.
TEST_F(AiStudioVoiceTest, AClipFromTheTestSourceStartsANewConversationAndItsReplyPlaysFromAPrivateFile) {
  open(true, createGstreamerRecorder(QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3")));
  press();
  // A real pipeline starts in real time, not on the test clock, so this waits up to 10 seconds for
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !studio->isRecordingStarting(); }, 10000));
  ASSERT_TRUE(studio->isRecording()) << "the test source started";
  // Real time again: the source has to run this long for there to be sound in the clip.
  QTest::qWait(400);
  release();
  ASSERT_TRUE(driveUntil([&] { return studio->room().has_value(); }, 30000));
  const auto sent = backend.requestsTo("/VoiceChat/processJson");
  ASSERT_EQ(sent.size(), 1);
  const QByteArray wav = QByteArray::fromBase64(sent[0].json().value("audioBase64").toString().toLatin1());
  // 44 bytes is the size of a plain WAV header; a shorter clip could not be read at the offsets
  // used below.
  ASSERT_GE(wav.size(), 44);
  EXPECT_EQ(wav.left(4), "RIFF");
  EXPECT_EQ(wav.mid(8, 4), "WAVE");
  // In that header the channel count is at byte 22 and the sample rate at byte 24, both
  // little-endian.
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1) << "mono";
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
  // A mono 16-bit sample takes 2 bytes, so a fifth of a second at 16000 Hz is 6400 bytes, and the
  // clip must exceed 6444 with its header.
  EXPECT_GT(wav.size(), 44 + 2 * 16000 / 5) << "well over a fifth of a second of sound";
  EXPECT_EQ(sent[0].json().value("chatRoomId").toString(), "");

  // The room's transcript, with the spoken reply added since the room held no audio of the assistant.
  EXPECT_EQ(studio->room()->id, "v1");
  // Two rows come from room v1, the third is the spoken reply. A room that already held the
  // assistant's audio would not need it.
  ASSERT_EQ(studio->messages().size(), 3);
  EXPECT_EQ(studio->messages().last().text, AiStudioController::voiceReplyText);
  EXPECT_FALSE(studio->isBusy());
  EXPECT_FALSE(studio->startNewRoom());
  // The hub is told which room is now active, without being asked for it by the test.
  ASSERT_TRUE(driveUntil([&] { return !hubCalls("SetActiveChatRoom").isEmpty(); }));
  EXPECT_EQ(hubCalls("SetActiveChatRoom").last().arguments.at(0).toString(), "v1");

  // Played from a file only this user can read, in a folder only this user can enter.
  ASSERT_TRUE(driveUntil([&] { return player && !player->played.isEmpty(); }));
  ASSERT_EQ(player->played.size(), 1);
  const QString file = player->played[0].toLocalFile();
  EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(VoiceRecorderService::clipFolder()).absoluteFilePath());
  EXPECT_TRUE(QFileInfo(file).fileName().endsWith(".wav"));
  // Removes reading and writing for the owner, which Qt reports under both User and Owner, and
  // demands that nothing is left: no group, no others, no execute bit.
  EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOwner |
                                               QFileDevice::WriteOwner),
            QFileDevice::Permissions());
  // Asked the other way round, as the owner needs the execute bit to enter the folder: only the
  // group's and others' bits are looked at, and none may be set.
  EXPECT_EQ(QFileInfo(VoiceRecorderService::clipFolder()).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                 QFileDevice::WriteOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  // Read before player->end(), since the end of playback deletes the file.
  QFile played(file);
  ASSERT_TRUE(played.open(QIODevice::ReadOnly));
  EXPECT_EQ(played.readAll(), QByteArray::fromBase64(replyWav().toLatin1()));
  player->end();
  EXPECT_FALSE(QFile::exists(file)) << "gone once played";
  EXPECT_TRUE(voiceFiles().isEmpty()) << voiceFiles().join(", ").toStdString();
  expectOwnUserIdOnly();
}

// With a room open and the hub up, the clip takes the hub instead of REST. The call brings no
// reply; the transcript is read again later, and the voice arrives as its own event.
TEST_F(AiStudioVoiceTest, InARoomTheClipGoesOverTheHubAndTheSpokenReplyComesAsAnEvent) {
  open();
  showRoom("r1", QJsonArray{turnJson("user", "Hi"), turnJson("assistant", "Hello")});
  backend.on("GET", "/ChatRoom/r1", ok(roomJson("r1", QJsonArray{turnJson("user", "Hi"), turnJson("assistant", "Hello"),
                                                                  voiceTurnJson("user", StudioRecorder::clipBase64())})));
  // Forgets the requests made so far, so that the one GET counted below is the refresh after the
  // clip.
  backend.clearLog();
  ASSERT_NO_FATAL_FAILURE(hold(800));
  ASSERT_TRUE(driveUntil([&] { return !hubCalls("SendVoice").isEmpty(); }));
  const QJsonArray args = hubCalls("SendVoice").last().arguments;
  // Arguments go by position: clip, the true flag, room id. The extra parentheses are needed
  // because the macro would otherwise split the list at its commas.
  EXPECT_EQ(args, (QJsonArray{StudioRecorder::clipBase64(), true, "r1"}));
  EXPECT_TRUE(backend.requestsTo("/VoiceChat/processJson").isEmpty());
  ASSERT_TRUE(driveUntil([&] { return !studio->isBusy() && backend.requestsTo("/ChatRoom/r1").size() == 1; }))
      << "the transcript is read again 800 ms later";

  hub.sendEvent("ReceiveVoice", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"audio", replyWav()}}});
  ASSERT_TRUE(driveUntil([&] { return player && !player->played.isEmpty(); }));
  player->end();
  EXPECT_TRUE(voiceFiles().isEmpty());
}

// When the connection drops during SendVoice, it is unknown whether the clip arrived. The room is
// read once: if the clip is there the turn is done, if it is missing or the read fails, the user
// is offered Retry. Nothing is resent on its own, as that could put the same clip in the room
// twice.
TEST_F(AiStudioVoiceTest, ADroppedHubSendIsCheckedBeforeAnythingIsSentAgain) {
  struct Case {
    const char* label;
    FakeReply readBack;
    bool offersRetry;
  };
  // The room as it looks after success: three rows, with the clip and its spoken reply. The checks
  // below wait for this count.
  const QJsonArray delivered{turnJson("user", "Hi"), voiceTurnJson("user", StudioRecorder::clipBase64()),
                             voiceTurnJson("assistant", replyWav())};
  const std::vector<Case> cases = {
      {"delivered", ok(roomJson("r1", delivered)), false},
      {"not recorded", ok(roomJson("r1", QJsonArray{turnJson("user", "Hi")})), true},
      {"unreachable", failure("down", 500), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    open();
    showRoom("r1", QJsonArray{turnJson("user", "Hi")});
    hub.onInvoke("SendVoice", [this](const QJsonArray&) {
      // Dropped on the next round of the event loop, so the call is already under way and
      // unanswered when the connection goes.
      QTimer::singleShot(0, &hub, [this] { hub.dropAll(); });
      return HubAnswer::none();
    });
    // A queued answer is used up by one request, before the standing one set with on(). The Retry
    // branch builds on this: first "still missing", then "delivered".
    backend.enqueue("GET", "/ChatRoom/r1", c.readBack);
    backend.on("POST", "/VoiceChat/processJson", ok(QJsonObject{{"chatRoomId", "r1"}}));
    backend.clearLog();
    // Clears what earlier cases left, so that neither their Retry button nor their "stop" can
    // satisfy this one.
    harness.snacks.clear();
    mic->calls.clear();
    ASSERT_NO_FATAL_FAILURE(hold(800));
    // The answer of the check decides.
    ASSERT_TRUE(driveUntil([&] {
      // Each outcome has its own sign: the not-delivered message with its Retry, or the three rows
      // of the delivered room.
      return c.offersRetry ? messenger->text() == t().text(tx::msgAiVoiceNotDelivered) : studio->messages().size() == 3;
    }));
    settle();
    // Exactly one, even when the read itself failed: the check is not repeated until the user
    // asks.
    EXPECT_EQ(backend.requestsTo("/ChatRoom/r1").size(), 1) << "one look at the room";
    EXPECT_TRUE(backend.requestsTo("/VoiceChat/processJson").isEmpty()) << "nothing is sent twice unasked";
    EXPECT_FALSE(studio->isBusy());
    if (!c.offersRetry) {
      ASSERT_TRUE(driveUntil([&] { return player && !player->played.isEmpty(); })) << "its reply plays";
    } else {
      // Retry looks once more (still missing), resends over REST and reads the room it went to.
      backend.enqueue("GET", "/ChatRoom/r1", ok(roomJson("r1", QJsonArray{turnJson("user", "Hi")})));
      backend.on("GET", "/ChatRoom/r1", ok(roomJson("r1", delivered)));
      ASSERT_TRUE(pressSnackAction(t().text(tx::msgRetry)));
      ASSERT_TRUE(driveUntil([&] { return studio->messages().size() == 3 && !studio->isBusy(); }));
      const auto resent = backend.requestsTo("/VoiceChat/processJson");
      ASSERT_EQ(resent.size(), 1);
      EXPECT_EQ(resent[0].json().value("chatRoomId").toString(), "r1") << "resent over REST into the room";
    }
    if (player) player->end();
    view.reset();
    studio.reset();
    // Cleared so that the next case waits for a player of its own instead of finding this one.
    player = nullptr;
    // The dropping handler would otherwise stay in place for later sends.
    hub.onInvoke("SendVoice", HubAnswer::ok());
  }
}

// Goes through the ways a spoken turn can fail, from the microphone to the server, with a fresh
// screen for each. Each has its sentence, and no clip file may be left at the end.
TEST_F(AiStudioVoiceTest, FailuresSayWhatHappenedAndSendNothing) {
  // The microphone refused, or the recorder failed.
  for (const bool refuse : {true, false}) {
    // First pass: permission refused. Second pass: permission given, but the recorder fails to
    // start. Both end in the same sentence.
    mic->permission = !refuse;
    mic->failStart = !refuse;
    open();
    press();
    ASSERT_TRUE(driveUntil([&] { return !studio->isRecording(); }));
    EXPECT_TRUE(shown().contains(t().text(tx::msgFailedStartRecordingMic)));
    release();
    settle();
    view.reset();
    studio.reset();
  }
  mic->permission = true;
  mic->failStart = false;

  // The recorder gave nothing back.
  mic->emptyClip = true;
  open();
  ASSERT_NO_FATAL_FAILURE(hold(900));
  ASSERT_TRUE(driveUntil([&] { return shown().contains(t().text(tx::msgRecordingFailedRetry)); }));
  EXPECT_TRUE(studio->messages().isEmpty());
  mic->emptyClip = false;

  // A room but no hub: the row stays, nothing is sent.
  view.reset();
  studio.reset();
  // In an open room a clip needs the hub and does not fall back to REST. The second row is the
  // clip, kept as pending so the user still sees what was not sent.
  open(false);
  showRoom("r1", QJsonArray{turnJson("user", "Hi")});
  mic->calls.clear();
  ASSERT_NO_FATAL_FAILURE(hold(900));
  EXPECT_TRUE(shown().contains(t().text(tx::msgSignalRNotConnectedVoice)));
  EXPECT_EQ(studio->messages().size(), 2);
  EXPECT_TRUE(studio->messages().last().isPending);
  EXPECT_TRUE(hubCalls("SendVoice").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/VoiceChat/processJson").isEmpty());

  // The voice endpoint fails.
  view.reset();
  studio.reset();
  // Without a room the clip goes to this endpoint. It is called once: a failure is reported, not
  // retried.
  backend.on("POST", "/VoiceChat/processJson", failure("Internal error", 500));
  open();
  mic->calls.clear();
  ASSERT_NO_FATAL_FAILURE(hold(900));
  ASSERT_TRUE(driveUntil([&] { return shown().contains(t().text(tx::msgVoiceMessageSendFailed)); }));
  EXPECT_FALSE(studio->isBusy());
  EXPECT_EQ(backend.requestsTo("/VoiceChat/processJson").size(), 1);

  // Matched on parts of the error text, with a general sentence for everything else. "Failed to
  // process audio" means failed processing here, whereas the same words in a hub message are taken
  // as finished credit.
  const std::pair<const char*, QString> words[] = {
      {"HubException: Token Forbidden", t().text(tx::msgSubscriptionCreditFinished)},
      {"ApiException(500): Failed to process audio", t().text(tx::msgVoiceProcessingFailed)},
      {"anything", t().text(tx::msgVoiceMessageSendFailed)},
  };
  for (const auto& [error, sentence] : words) EXPECT_EQ(AiStudioController::voiceErrorMessage(t(), error), sentence);
  EXPECT_TRUE(voiceFiles().isEmpty());
}

// First the file ending found from the leading bytes, then the life of a played file: it is
// deleted when a second reply starts or the screen is disposed of.
TEST_F(AiStudioVoiceTest, PayloadsOfEveryKindPlayOrSayWhy) {
  // Explicit lengths keep the zero bytes. Content that is not recognised, the 11-byte text
  // included, gets "bin" instead of an error.
  const std::pair<QByteArray, const char*> kinds[] = {
      {QByteArray("RIFF\0\0\0\0WAVEdata", 16), "wav"},
      {QByteArray("ID3\3\0\0\0\0\0\0\0\0", 12), "mp3"},
      {QByteArray("\xFF\xFB\x90\0\0\0\0\0\0\0\0\0", 12), "mp3"},
      {QByteArray("12345678901", 11), "bin"},
      {QByteArray("just some bytes", 15), "bin"},
  };
  for (const auto& [bytes, ext] : kinds) EXPECT_EQ(AiStudioController::detectAudioExtension(bytes), ext) << bytes.toHex().data();

  open();
  // Everything up to the comma is the data-URL head and must be cut off before decoding, or the
  // file would not begin with RIFF.
  ASSERT_TRUE(runTask(studio->playVoice(QStringLiteral("data:audio/wav;base64,") + replyWav())));
  ASSERT_TRUE(player);
  ASSERT_EQ(player->played.size(), 1);
  QFile played(player->played[0].toLocalFile());
  ASSERT_TRUE(played.open(QIODevice::ReadOnly));
  EXPECT_EQ(played.readAll().left(4), "RIFF") << "decoded after the data-URL head";
  played.close();
  // A second reply stops the first, whose file goes.
  ASSERT_TRUE(runTask(studio->playVoice(replyWav())));
  EXPECT_FALSE(QFile::exists(played.fileName()));
  EXPECT_EQ(voiceFiles().size(), 1);
  // A blank payload is no failure of the call: it completes and tells the user there is nothing to
  // play.
  ASSERT_TRUE(runTask(studio->playVoice(QStringLiteral("   "))));
  EXPECT_TRUE(shown().contains(t().text(tx::msgNoAudioToPlay)));
  // Called while the second reply has not ended, so its file has to be removed by dispose()
  // itself.
  studio->dispose();
  EXPECT_TRUE(voiceFiles().isEmpty()) << "nothing is left once the screen goes";
}

// Pictures of the screen during a recording in the three looks, without expectations.
TEST_F(AiStudioVoiceTest, Shots) {
  const std::pair<HalvixThemeMode, const char*> looks[] = {
      {HalvixThemeMode::light, nullptr}, {HalvixThemeMode::dark, nullptr}, {HalvixThemeMode::light, "ar"}};
  const char* names[] = {"light", "dark", "rtl"};
  for (int i = 0; i < 3; ++i) {
    setLook(looks[i].first, looks[i].second);
    open();
    showRoom("r1", QJsonArray{turnJson("user", i == 2 ? "شغّل المدفأة" : "Turn the heater on"),
                              voiceTurnJson("assistant", replyWav())});
    press();
    settle();
    shoot(view.get(), QStringLiteral("recording_") + names[i]);
    pointer(QEvent::MouseButtonRelease, centre());
    // Ends the recording before the screen is taken down: the release alone would leave it running
    // up to the 700 ms minimum.
    clock.advance(Millis(1000));
    settle();
    view.reset();
    studio.reset();
  }
}

}  // namespace
