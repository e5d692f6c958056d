// Voice turns against the scripted support-AI service: the real recorder's
// file, the multipart body in order with the one-way conversation id, the
// spoken answer's file, the sentences of every failure and the limits on
// the fake clock, and the files a visit leaves behind (none).

#include "support_chat/support_chat_world.h"
#include "support_chat/support_voice_fakes.h"

#include "features/support/data/support_voice_service.h"
#include "support/recording_clip_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// What one turn came to. A turn that ends with neither a reply nor a sentence is a valid outcome,
// so `done` is kept apart from both; `other` holds the text of an unexpected exception for failure
// messages.
struct VoiceOutcome {
  bool done = false;
  std::optional<SupportVoiceReply> reply;
  QString sentence;
  QString other;
};

// Runs detached from the test, so the outcome is shared: the coroutine keeps it alive even if the
// test stops waiting. Exceptions are turned into fields here because nobody awaits this task.
QCoro::Task<> collectVoice(QCoro::Task<std::optional<SupportVoiceReply>> task, std::shared_ptr<VoiceOutcome> out) {
  try {
    out->reply = co_await std::move(task);
  } catch (const SupportVoiceException& e) {
    out->sentence = e.message();
  } catch (const std::exception& e) {
    out->other = QString::fromUtf8(e.what());
  }
  // Set last and on both the normal and the caught paths, so a waiter that sees it can read the
  // other fields.
  out->done = true;
}

class SupportVoiceTest : public SupportChatWorld {
protected:
  static constexpr const char* voicePath = "/voice/turn";

  void SetUp() override {
    SupportChatWorld::SetUp();
    players.install();
    auto owned = std::make_unique<ClipRecorder>();
    // The raw pointer has to be taken before the move. It stays usable as long as the service that
    // owns the recorder does, and lets a test change the clip between turns.
    recorder = owned.get();
    voice = std::make_unique<SupportVoiceService>(std::move(owned));
  }
  // Destroys the service and its recorder while the fixture's other members still exist;
  // `recorder` must not be used after this.
  void TearDown() override { voice.reset(); }

  // Records and sends one turn; the outcome once it finished.
  std::shared_ptr<VoiceOutcome> turn(bool wait = true) {
    EXPECT_TRUE(runTask(voice->startRecording()));
    auto out = std::make_shared<VoiceOutcome>();
    collectVoice(voice->stopAndSend(), out);
    // A timeout is not reported here, so callers check `done` or `reply` themselves. With `wait`
    // false the turn is returned while still pending, for tests that must move the fake clock to
    // end it.
    if (wait) (void)QTest::qWaitFor([&] { return out->done; }, 5000);
    return out;
  }
  static FakeReply answer(const QJsonObject& body) { return FakeReply::json(body); }
  QList<FormPart> partsOf(int request) const {
    // value() gives a default request for an index past the end, so a turn that was not sent shows
    // up as a failed check on the parts instead of an out-of-range read.
    const RecordedRequest r = ai.requestsTo(voicePath).value(request);
    return formParts(r.header("content-type"), r.body);
  }

  ClipPlayerLog players;
  ClipRecorder* recorder = nullptr;
  std::unique_ptr<SupportVoiceService> voice;
};

TEST(SupportVoiceRecorder, TheRealRecorderWritesSixteenKilohertzMonoInThePrivateFolder) {
  ScopedFakeClock clock;
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Set before the recorder and the service exist, so that a cache folder derived from it lies in
  // the temporary directory and not in the user's own.
  qputenv("XDG_CACHE_HOME", home.path().toUtf8());
  // GStreamer's test source makes its own signal, so no microphone is needed. Being live, it
  // produces samples at real-time pace, which is why the test waits in real time further down
  // although it holds a fake clock.
  std::unique_ptr<AudioRecorder> real = createGstreamerRecorder(QStringLiteral("audiotestsrc is-live=true"));
  AudioRecorder* recorder = real.get();
  SupportVoiceService service(std::move(real));
  ASSERT_TRUE(runTask(service.startRecording(), Millis(10000)));
  QTest::qWait(600);
  // Stopping the recorder directly, past the service, yields the file without sending a turn. The
  // outer optional says whether the task finished, the inner one whether there was a recording;
  // both are checked before the double dereference.
  const std::optional<std::optional<QString>> stopped = runTask(recorder->stop(), Millis(10000));
  ASSERT_TRUE(stopped && *stopped);
  QFile file(**stopped);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray wav = file.readAll();
  // A plain PCM header takes 44 bytes, so a larger file holds samples too.
  ASSERT_GT(wav.size(), 44);
  EXPECT_EQ(wav.left(4), "RIFF");
  EXPECT_EQ(wav.mid(8, 4), "WAVE");
  // With the fmt chunk right after the 12-byte RIFF header and its own 8-byte chunk header, its
  // fields begin at 20: format at 20, channels at 22, sample rate at 24.
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1) << "PCM";
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1) << "mono";
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
  const QFileInfo info(**stopped);
  EXPECT_EQ(info.absolutePath(), QDir(SupportVoiceService::folder()).absolutePath());
  EXPECT_TRUE(info.fileName().startsWith("call_"));
  const QFileDevice::Permissions folder = QFile::permissions(SupportVoiceService::folder());
  // On a folder the execute bit is the right to enter it, so the owner needs it while group and
  // others get no bit at all.
  EXPECT_TRUE(folder & QFileDevice::ExeOwner);
  EXPECT_FALSE(folder & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup |
                         QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
  // The service was not told of the stop, yet disposing of it must still remove the recording.
  service.dispose();
  EXPECT_FALSE(QFile::exists(**stopped));
  qunsetenv("XDG_CACHE_HOME");
}

TEST_F(SupportVoiceTest, PartsGoInOrderAndTheIdFollowsEachAnswer) {
  // Half the length of the recorder's default clip, 204 bytes against 364, so the answer's audio
  // cannot be mistaken for the recording.
  const QByteArray spoken = silentWav(80);
  ai.enqueue("POST", voicePath,
             answer({{"conversation_id", "v-1"}, {"transcript", "my plug"}, {"reply_text", "Try this"},
                     {"audio_base64", QString::fromLatin1(spoken.toBase64())}, {"detected_language", "en"},
                     {"gate_action", "answer"}, {"client_actions", QJsonArray{QJsonObject{{"action", "go_back"}}}}}));
  ai.enqueue("POST", voicePath, answer({{"transcript", "and now"}, {"reply_text", "Done"}}));
  ai.enqueue("POST", voicePath, answer({{"reply_text", "Again"}}));

  auto first = turn();
  ASSERT_TRUE(first->reply) << first->sentence.toStdString() << first->other.toStdString();
  EXPECT_EQ(first->reply->transcript, "my plug");
  EXPECT_EQ(first->reply->replyText, "Try this");
  ASSERT_TRUE(first->reply->replyAudioPath);
  EXPECT_TRUE(QFileInfo(*first->reply->replyAudioPath).fileName().startsWith("reply_"));
  QFile replyFile(*first->reply->replyAudioPath);
  ASSERT_TRUE(replyFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(replyFile.readAll(), spoken);
  EXPECT_EQ(first->reply->clientActions.size(), 1);
  EXPECT_EQ(voice->conversationId(), "v-1");

  auto second = turn();
  ASSERT_TRUE(second->reply);
  EXPECT_FALSE(second->reply->replyAudioPath);
  EXPECT_FALSE(voice->conversationId()) << "an answer without an id clears it";
  auto third = turn();
  ASSERT_TRUE(third->reply);
  EXPECT_EQ(third->reply->transcript, "");

  // The id sent is the one from the answer before: none for the first turn, v-1 for the second,
  // and none again for the third because the second answer carried no id. That gives 1, 2 and 1
  // parts.
  const QList<FormPart> one = partsOf(0), two = partsOf(1), three = partsOf(2);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].name, "audio");
  EXPECT_EQ(one[0].fileName, "turn.wav");
  EXPECT_EQ(one[0].body, recorder->clip);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0].name, "conversation_id");
  EXPECT_EQ(two[0].body, "v-1");
  EXPECT_EQ(two[1].name, "audio");
  EXPECT_EQ(three.size(), 1);
  const RecordedRequest sent = ai.requestsTo(voicePath).value(0);
  EXPECT_EQ(sent.header("authorization"), "Bearer access-1");
  EXPECT_TRUE(sent.header("content-type").startsWith("multipart/form-data; boundary="));
  EXPECT_NE(ai.requestsTo(voicePath).value(0).header("content-type"), ai.requestsTo(voicePath).value(1).header("content-type"))
      << "a fresh boundary each time";

  // The list is taken before dispose() so that its paths can still be checked afterwards.
  const QStringList files = voice->visitFiles();
  EXPECT_EQ(files.size(), 4) << "three recordings and one spoken answer";
  voice->dispose();
  for (const QString& f : files) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
}

TEST_F(SupportVoiceTest, FailuresGiveTheirSentenceAndNeverTheBodysWording) {
  const QString unavailable = "Support is temporarily unavailable — please try again shortly.";
  const QString busy = "Support AI is busy right now — please try again in a moment.";
  struct Case {
    const char* label;
    FakeReply reply;
    QString sentence;
    QString level;
  };
  // The status alone decides 401 and 503. A 500 counts as busy when its text says so in any letter
  // case, and a 200 with unusable content fails like an outage. The first case carries a sentence
  // of its own, which must not reach the user.
  const QList<Case> cases = {
      {"500 with a sentence", FakeReply::json(QJsonObject{{"detail", "Our speech provider is down."}}, 500), unavailable,
       "warning"},
      {"401", FakeReply::json(QJsonObject{}, 401),
       "Support sign-in failed — please sign out and back in. If it keeps happening, our team has been notified.", "error"},
      {"503", FakeReply::raw(503), busy, "warning"},
      {"busy body", FakeReply::raw(500, "Support is BUSY RIGHT NOW", "text/plain"), busy, "warning"},
      {"invalid base64", FakeReply::json(QJsonObject{{"reply_text", "hi"}, {"audio_base64", "@@not base64@@"}}),
       unavailable, "warning"},
      {"number as transcript", FakeReply::json(QJsonObject{{"transcript", 5}}), unavailable, "warning"},
      {"not JSON", FakeReply::raw(200, "<html>", "text/html"), unavailable, "warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Emptied for each case, so the count of one below belongs to this case alone.
    crashes->events.clear();
    ai.enqueue("POST", voicePath, c.reply);
    auto out = turn();
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->reply);
    EXPECT_EQ(out->sentence, c.sentence) << out->other.toStdString();
    const QList<QVariantMap> r = records(QStringLiteral("support_ai_voice"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("eventLevel").toString(), c.level);
    EXPECT_TRUE(r[0].value("message").toString().startsWith("Support AI voice: voice/turn"));
    EXPECT_EQ(r[0].value("extra").toMap().value("endpoint").toString(), ai.baseUrl().toString() + "/voice/turn");
  }
}

TEST_F(SupportVoiceTest, NoHeadInTimeOrAStalledBodyIsANetworkIssue) {
  const QString network = "Network issue — please check your connection and try again.";
  ai.enqueue("POST", voicePath, FakeReply::never());
  auto silent = turn(false);
  // The request must have arrived, and its timers be running, before the clock moves; otherwise
  // the advance would not count towards the limit. 149 s leaves the turn pending and one more
  // second, 150 s in all, ends it.
  ASSERT_TRUE(ai.waitForRequest(voicePath));
  settle();
  clock.advance(Millis(149000));
  settle();
  EXPECT_FALSE(silent->done);
  clock.advance(Millis(1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent->done; }, 5000));
  EXPECT_EQ(silent->sentence, network);

  ai.enqueue("POST", voicePath,
             FakeReply::stream(200, "application/json", {FakePiece{Millis(0), "{\"reply_text\": \"par"}},
                               FakeStreamEnd::stall));
  auto stalled = turn(false);
  // The 2 is needed because the unanswered request of the first turn is already in the log.
  ASSERT_TRUE(ai.waitForRequest(voicePath, Millis(5000), 2));
  settle(60);
  // The stall has its own, shorter limit: still pending after 29 s of silence, over by 30.5 s.
  clock.advance(Millis(29000));
  settle();
  EXPECT_FALSE(stalled->done) << stalled->sentence.toStdString() << stalled->other.toStdString();
  clock.advance(Millis(1500));
  ASSERT_TRUE(QTest::qWaitFor([&] { return stalled->done; }, 5000));
  EXPECT_EQ(stalled->sentence, network);
  const QList<QVariantMap> r = records(QStringLiteral("support_ai_voice"));
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].value("message").toString(), "Support AI voice: voice/turn transport error");
}

TEST_F(SupportVoiceTest, WithoutATokenOrARecordingNothingIsSent) {
  // With an empty clip the recorder's stop() returns no path, so the turn ends quietly: finished,
  // without a reply and without a sentence.
  recorder->clip.clear();
  auto empty = turn();
  EXPECT_TRUE(empty->done);
  EXPECT_FALSE(empty->reply);
  EXPECT_TRUE(empty->sentence.isEmpty());

  restartApp(false);
  players.install();
  auto owned = std::make_unique<ClipRecorder>();
  // Points at the new recorder before the assignment below destroys the old service and recorder.
  // The new one has its default clip again, so the refusal that follows comes from the missing
  // sign-in and not from an empty recording.
  recorder = owned.get();
  voice = std::make_unique<SupportVoiceService>(std::move(owned));
  auto unsigned_ = turn();
  EXPECT_EQ(unsigned_->sentence, "Please sign in to use support.");
  EXPECT_TRUE(ai.requestsTo(voicePath).isEmpty());
}

}  // namespace
