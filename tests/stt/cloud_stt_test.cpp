// The cloud engine against the TLS fake backend, with a recorder that writes
// a stand-in WAV file into the take it is given.

#include "l10n/keys/cloud.h"
#include "support/test_world.h"

#include "core/design_system/halvix_texts.h"
#include "core/services/voice/voice_recorder_service.h"
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The literal macro takes its size from the array, so the zero bytes stay and the value is 26
// bytes long. Built from a plain char pointer it would end at the first zero, and the comparison
// with the uploaded body would cover five bytes.
const QByteArray kCloudWav = QByteArrayLiteral("RIFF\x24\x00\x00\x00WAVEfmt cloud take");

// The whole take is written inside `start`, so the file is complete on disk as soon as listening
// has begun, and `stop` has nothing left to flush.
class CloudTakeRecorder final : public AudioRecorder {
public:
  QCoro::Task<bool> hasPermission() override { co_return true; }
  QCoro::Task<> start(QString path, VoiceRecordingSettings settings) override {
    QFile wav(path);
    // Append does not truncate, so a file that already exists at the path keeps what it holds. Two
    // takes on one path would give the bytes twice and fail the body check.
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Append)) throw std::runtime_error("cannot write");
    wav.write(kCloudWav);
    lastSettings = settings;
    co_return;
  }
  // No path is handed back, so the upload has to come from the path the engine itself passed to
  // `start`.
  QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
  VoiceRecordingSettings lastSettings;
};

}  // namespace

class CloudSttTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Counting inside the factory shows when the engine really asks for a recorder: once for
    // several takes, and not at all while signed out.
    engine = std::make_unique<BackendCloudSttEngine>([this]() -> std::unique_ptr<AudioRecorder> {
      ++recordersMade;
      return std::make_unique<CloudTakeRecorder>();
    });
  }
  void TearDown() override { engine.reset(); }

  // Records one take, ends it and waits for the upload's outcome.
  QStringList recordAndSend() {
    // The listener holds this local by reference, so the wait for `isTranscribing` to end must
    // come before the return.
    QStringList finals;
    const SttReadiness ready = taskResult(engine->prepare(QString()));
    EXPECT_TRUE(ready.ready) << ready.error.toStdString();
    SttResultListener listener = [&finals](const QString& text, bool final) {
      if (final) finals << text;
    };
    EXPECT_TRUE(runTask(engine->listen(QString(), QStringList(), listener)));
    EXPECT_TRUE(engine->isRecording());
    engine->finish();
    EXPECT_TRUE(driveUntil(clock, [&] { return !engine->isTranscribing(); }));
    return finals;
  }
  QStringList takesLeft() const {
    return QDir(VoiceRecorderService::clipFolder()).entryList(QStringList{"cloud_stt_*"}, QDir::Files);
  }
  // Wraps a reason in the general failure text, so the tables below need to name just the inner
  // reason.
  QString failed(const QString& why) const { return HalvixTexts::current().text(tx::cloudSttTranscriptionFailed, why); }

  std::unique_ptr<BackendCloudSttEngine> engine;
  int recordersMade = 0;
};

TEST_F(CloudSttTest, TheTranscriptIsTakenFromEachAnswerShapeAndOtherShapesFail) {
  signIn();
  struct Case {
    FakeReply reply;
    QStringList heard;
    QString error;
  };
  const AppLocalizations& t = HalvixTexts::current();
  // The rows fix how an answer is read. Text is trimmed, and `Text` inside `data` counts as well
  // as a top-level `text`. In the third row `data.text` is the number 3, not a string, so the
  // top-level text is used. An empty `data` and a body that is not JSON share one error, while a
  // 503 is reported by its status and not by the message in its body.
  const Case cases[] = {
      {FakeReply::json(QJsonObject{{"data", QJsonObject{{"Text", "  hello there "}}}}), {"hello there"}, {}},
      {FakeReply::json(QJsonObject{{"text", " top level "}}), {"top level"}, {}},
      {FakeReply::json(QJsonObject{{"data", QJsonObject{{"text", 3}}}, {"text", "the top one"}}), {"the top one"}, {}},
      {FakeReply::json(QJsonObject{{"data", QJsonObject{}}}), {}, failed(t.text(tx::cloudSttUnexpectedAnswer))},
      {FakeReply::raw(200, "not json", "text/plain"), {}, failed(t.text(tx::cloudSttUnexpectedAnswer))},
      {FakeReply::json(QJsonObject{{"message", "down"}}, 503), {}, failed(t.text(tx::cloudSttHttpStatus, 503))},
  };
  for (const Case& c : cases) {
    backend.on("POST", BackendCloudSttEngine::kPath, c.reply);
    // The backend keeps the requests of earlier rows, so each row compares with the count before
    // it.
    const int before = backend.requestsTo(BackendCloudSttEngine::kPath).size();
    EXPECT_EQ(recordAndSend(), c.heard);
    EXPECT_EQ(engine->lastError(), c.error);
    const auto sent = backend.requestsTo(BackendCloudSttEngine::kPath);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.back().header("Content-Type"), "audio/wav");
    EXPECT_EQ(sent.back().body, kCloudWav) << "the recording, unchanged";
    // This holds for the failing rows too: the take is deleted whatever the answer was.
    EXPECT_EQ(takesLeft(), QStringList{}) << "the recording is gone once it was sent";
  }
  // Six takes went through one recorder, so the engine keeps it from one `prepare` to the next.
  EXPECT_EQ(recordersMade, 1);
}

TEST_F(CloudSttTest, ARefusedUploadIsSentOnceMoreWithTheRefreshedTokenOnly) {
  struct Case {
    bool refreshGivesToken;
    int uploads;
    QStringList heard;
  };
  // With a new token the upload is sent twice: access-1 gets 401, the refresh gives access-2, and
  // the second try is heard. With a refused refresh the first upload stays the single one.
  for (const Case& c : {Case{true, 2, {"after refresh"}}, Case{false, 1, {}}}) {
    SCOPED_TRACE(c.refreshGivesToken);
    // Signing in again matters in the second turn: the first one ended with access-2, which the
    // backend would accept at once, and no refresh would be tried.
    signIn();
    const int before = backend.requestsTo(BackendCloudSttEngine::kPath).size();
    backend.on("POST", BackendCloudSttEngine::kPath, [](const RecordedRequest& request) {
      if (request.header("Authorization") != "Bearer access-2") return FakeReply::json(QJsonObject{}, 401);
      return FakeReply::json(QJsonObject{{"text", "after refresh"}});
    });
    if (c.refreshGivesToken)
      backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
    else
      backend.on("POST", "/token/refresh", refusal());
    EXPECT_EQ(recordAndSend(), c.heard);
    const auto sent = backend.requestsTo(BackendCloudSttEngine::kPath);
    ASSERT_EQ(sent.size() - before, c.uploads);
    if (c.refreshGivesToken) {
      EXPECT_EQ(sent.back().header("Authorization"), "Bearer access-2");
      EXPECT_EQ(engine->lastError(), QString());
    } else {
      EXPECT_EQ(engine->lastError(), failed(HalvixTexts::current().text(tx::cloudSttRetry)));
    }
    EXPECT_EQ(takesLeft(), QStringList{});
  }
}

TEST_F(CloudSttTest, AnUnansweredUploadEndsAfterSixtySecondsOnTheAppClock) {
  signIn();
  backend.on("POST", BackendCloudSttEngine::kPath, FakeReply::never());
  ASSERT_TRUE(taskResult(engine->prepare(QString())).ready);
  QStringList finals;
  SttResultListener listener = [&finals](const QString& text, bool) { finals << text; };
  ASSERT_TRUE(runTask(engine->listen(QString(), QStringList(), listener)));
  engine->finish();
  // The request must have reached the backend before the app clock moves, otherwise the time would
  // pass before there is an upload to limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo(BackendCloudSttEngine::kPath).size() == 1; }, 5000));
  // Stops one second short of the limit, so at 59 of 60 seconds the upload must still be waiting.
  clock.advance(BackendCloudSttEngine::kRequestLimit - Millis(1000));
  // A short real wait lets queued events run, so that an early timeout would show in the next
  // check.
  QTest::qWait(50);
  EXPECT_TRUE(engine->isTranscribing()) << "not before its time";
  EXPECT_TRUE(driveUntil(clock, [&] { return !engine->isTranscribing(); }, kDriveLimitMs, Millis(100)));
  EXPECT_TRUE(finals.isEmpty());
  EXPECT_TRUE(engine->lastError().startsWith(failed(QString()))) << engine->lastError().toStdString();
  EXPECT_EQ(takesLeft(), QStringList{});
}

TEST_F(CloudSttTest, SignedOutItMakesNoRecorderAndSaysToSignIn) {
  const SttReadiness ready = taskResult(engine->prepare(QString()));
  EXPECT_FALSE(ready.ready);
  EXPECT_EQ(ready.error, HalvixTexts::current().text(tx::cloudSttSignIn));
  EXPECT_FALSE(BackendCloudSttEngine::signedIn());
  EXPECT_EQ(recordersMade, 0);
  EXPECT_FALSE(engine->hasRecorder());
  // Without a successful `prepare` there is no recorder, and listening reports that by throwing,
  // not by quietly doing nothing.
  EXPECT_THROW(taskResult(engine->listen(QString(), QStringList(), {})), std::runtime_error);
  EXPECT_TRUE(backend.requestsTo(BackendCloudSttEngine::kPath).isEmpty());
  signIn();
  // `signedIn` answers from a remembered state, so it has to be refreshed after the sign-in before
  // it turns true.
  EXPECT_TRUE(taskResult(BackendCloudSttEngine::refreshSignedIn()));
  EXPECT_TRUE(BackendCloudSttEngine::signedIn());
}

TEST_F(CloudSttTest, ACancelledRecordingIsDeletedAndNothingIsSent) {
  signIn();
  ASSERT_TRUE(taskResult(engine->prepare(QString())).ready);
  QStringList finals;
  SttResultListener listener = [&finals](const QString& text, bool) { finals << text; };
  engine->finish();  // nothing recording: nothing happens
  ASSERT_TRUE(runTask(engine->listen(QString(), QStringList(), listener)));
  ASSERT_EQ(takesLeft().size(), 1);
  const QFileInfo take(QDir(VoiceRecorderService::clipFolder()).filePath(takesLeft().front()));
  // Masking the two read bits and expecting 0 means that neither the group nor others may read the
  // recording.
  EXPECT_EQ(take.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0) << "the take is the user's own";
  // Something must stand between the prefix and the extension; a bare name would be the same for
  // each take.
  EXPECT_NE(take.fileName(), "cloud_stt_.wav");
  // Unlike `finish`, `stop` discards the take. The deletion is polled for because it may happen
  // after the call has returned.
  engine->stop();
  EXPECT_FALSE(engine->isRecording());
  EXPECT_TRUE(driveUntil(clock, [&] { return takesLeft().isEmpty(); }));
  // Gives a wrongly started upload time to arrive; without the wait the check for no requests
  // could pass too early.
  QTest::qWait(20);
  EXPECT_TRUE(finals.isEmpty());
  EXPECT_TRUE(backend.requestsTo(BackendCloudSttEngine::kPath).isEmpty());
}
