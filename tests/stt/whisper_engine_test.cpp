// The whisper-cli engine on a fake program (a Python script whose behaviour
// the test picks) and a recorder that writes a stand-in WAV file.

#include "l10n/keys/whisper.h"
#include "support/test_world.h"

#include "core/design_system/halvix_texts.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "features/voice_ai/speech/whisper_cli_stt_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Behaves as FAKE_WHISPER_MODE says. In "json" mode it leaves a JSON file, a text file and printed
// words with different contents, so the result shows which source was preferred; the segments "x"
// and {"text": 3} have no usable text and must be skipped. In "hang" mode it drops a marker file
// in its working folder before sleeping, which tells the test that the program is really running.
const char* kFakeWhisper = R"(#!/usr/bin/env python3
import json, os, sys, time
args = sys.argv[1:]
wav = args[args.index("-f") + 1]
mode = os.environ.get("FAKE_WHISPER_MODE", "json")
if mode == "json":
    json.dump({"transcription": [{"text": " hello"}, {"text": " world "}, "x", {"text": 3}]}, open(wav + ".json", "w"))
    open(wav + ".txt", "w").write("from the text file")
    print("printed")
elif mode == "txt":
    open(wav + ".txt", "w").write("  from the text file \n")
    print("printed")
elif mode == "stdout":
    print("   printed words  ")
elif mode == "cwd":
    print(os.getcwd())
elif mode == "fail":
    sys.stderr.write("  bad model file\n")
    sys.exit(1)
elif mode == "hang":
    open(os.path.join(os.getcwd(), "hang.started"), "w").close()
    time.sleep(600)
)";

// Writes a file at the path it is given and hands that path back from `stop`, so the engine has a
// real recording to pass on and later delete. Before the first `start` there is no path to return.
class StandInRecorder final : public AudioRecorder {
public:
  QCoro::Task<bool> hasPermission() override { co_return allowed; }
  QCoro::Task<> start(QString path, VoiceRecordingSettings) override {
    QFile wav(path);
    if (!wav.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write");
    // Not playable audio, which does not matter: the fake program uses the name of the file and
    // does not open it.
    wav.write("RIFF....WAVEfmt ");
    m_path = path;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override { co_return std::optional<QString>(m_path); }
  bool allowed = true;

private:
  std::optional<QString> m_path;
};

struct Heard {
  QStringList finals;
};

}  // namespace

// Sets up an engine that counts as configured: an executable program and a model file, both
// recorded through WhisperCliSetup. The folder `work` holds them for the length of one test.
class WhisperEngineTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_TRUE(work.isValid());
    program = work.filePath("whisper-cli");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kFakeWhisper);
    // Closing writes out what is still buffered, so the file is complete before its path is
    // recorded below.
    script.close();
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // An empty file is enough, as the fake program does not load a model.
    QFile model(work.filePath("ggml-base.en.bin"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    ASSERT_TRUE(runTask(WhisperCliSetup::setBinaryPath(program)));
    ASSERT_TRUE(runTask(WhisperCliSetup::setModelPath(model.fileName())));
    auto recorder = std::make_unique<StandInRecorder>();
    engine = std::make_unique<WhisperCliSttEngine>(std::move(recorder));
  }
  void TearDown() override {
    engine.reset();
    // The environment belongs to the whole process, so a mode left set would reach the next test.
    // Unset, the script falls back to "json".
    qunsetenv("FAKE_WHISPER_MODE");
  }

  // One recording, transcribed; what the listener heard.
  QStringList say(const char* mode) {
    // Must be set before the program is started, because a child process takes its copy of the
    // environment at that moment.
    qputenv("FAKE_WHISPER_MODE", mode);
    QStringList finals;
    const SttReadiness ready = taskResult(engine->prepare(QString()));
    EXPECT_TRUE(ready.ready) << ready.error.toStdString();
    // Holds a reference to the local finals, so it must not be called after this method returns.
    // The wait for the transcription to end keeps to that.
    SttResultListener listener = [&finals](const QString& text, bool final) {
      if (final) finals << text;
    };
    EXPECT_TRUE(runTask(engine->listen(QString(), QStringList(), listener)));
    EXPECT_TRUE(engine->isRecording());
    // Returns before the transcript is there. The program then runs in real time, so the wait
    // below uses the real clock.
    engine->finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isTranscribing(); }, 20000));
    return finals;
  }
  QStringList recordingsLeft() const {
    // The script names its transcripts by adding .json or .txt to the recording's name, so this
    // one pattern finds them along with the recording.
    return QDir(VoiceRecorderService::clipFolder()).entryList(QStringList{"whisper_cli_*"}, QDir::Files);
  }

  QTemporaryDir work;
  QString program;
  std::unique_ptr<WhisperCliSttEngine> engine;
};

TEST_F(WhisperEngineTest, TheTranscriptComesFromTheJsonThenTheTextFileThenWhatWasPrinted) {
  struct Case {
    const char* mode;
    QString heard;
  };
  // The segments " hello" and " world " join to " hello world " and are trimmed at the ends to
  // "hello world". The "cwd" row prints the program's working folder, which must be the clip
  // folder.
  for (const Case& c : {Case{"json", "hello world"}, Case{"txt", "from the text file"}, Case{"stdout", "printed words"},
                        Case{"cwd", VoiceRecorderService::clipFolder()}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(say(c.mode), QStringList{c.heard});
    EXPECT_TRUE(engine->lastError().isEmpty()) << engine->lastError().toStdString();
    EXPECT_EQ(recordingsLeft(), QStringList{}) << "the recording and its transcripts are gone";
  }
  const QFileInfo folder(VoiceRecorderService::clipFolder());
  // The mask picks out three permission bits, and a result of 0 means that none is set: the group
  // cannot list the folder, and others can neither list nor enter it.
  EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
}

TEST_F(WhisperEngineTest, AFailingProgramDeliversNothingAndSaysWhy) {
  EXPECT_EQ(say("fail"), QStringList{});
  // The message carries the exit code 1 and what the program wrote to stderr, without the spaces
  // and line end around it.
  EXPECT_EQ(engine->lastError(), HalvixTexts::current().text(tx::whisperCliExited, 1, "bad model file"));
  EXPECT_EQ(recordingsLeft(), QStringList{});
}

TEST_F(WhisperEngineTest, AHungProgramIsKilledAtTheLimitAndTheNextRecordingWorks) {
  // Set by hand because `say` waits for the transcription to end, and here the test has to act
  // while it is still going on.
  qputenv("FAKE_WHISPER_MODE", "hang");
  QStringList finals;
  ASSERT_TRUE(taskResult(engine->prepare(QString())).ready);
  SttResultListener listener = [&finals](const QString& text, bool) { finals << text; };
  ASSERT_TRUE(runTask(engine->listen(QString(), QStringList(), listener)));
  engine->finish();
  const QString marker = VoiceRecorderService::clipFolder() + "/hang.started";
  // Waits until the program is known to be running, so that what is killed later is a live process
  // and not one about to start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
  EXPECT_THROW(taskResult(engine->listen(QString(), QStringList(), listener)), std::runtime_error)
      << "a second recording waits for the first's transcript";
  // Stops 1000 ms short of the limit. Events are then processed so that a limit that fires too
  // early would show.
  clock.advance(WhisperCliSttEngine::kLeastTimeLimit - Millis(1000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(engine->isTranscribing()) << "not before its time";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Two steps of 500 ms reach the limit. The end of a killed process arrives in real time, so
    // the fake clock moves a little on each poll while the event loop runs.
    clock.advance(Millis(500));
    return !engine->isTranscribing();
  }, 20000));
  EXPECT_TRUE(finals.isEmpty());
  // The expected text is built with no reason filled in, so the test fixes how the message begins
  // and leaves the rest open.
  EXPECT_TRUE(engine->lastError().startsWith(HalvixTexts::current().text(tx::whisperCliTranscriptionFailed, QString())))
      << engine->lastError().toStdString();
  QFile::remove(marker);
  EXPECT_EQ(say("json"), QStringList{"hello world"});
}

TEST_F(WhisperEngineTest, ItIsNotReadyWithoutBothPathsOrWithAChangedProgram) {
  // No SHA-256 digest in hex is this short, so the program counts as changed although its file was
  // not touched.
  Preferences::instance().setString(WhisperCliSetup::binDigestPreference, "0000");
  SttReadiness ready = taskResult(engine->prepare(QString()));
  EXPECT_FALSE(ready.ready);
  EXPECT_EQ(ready.error, HalvixTexts::current().text(tx::whisperCliProgramChanged));
  // Removed so that the next refusal comes from the missing file and not from the digest again.
  Preferences::instance().remove(WhisperCliSetup::binDigestPreference);
  ASSERT_TRUE(QFile::remove(program));
  ready = taskResult(engine->prepare(QString()));
  EXPECT_FALSE(ready.ready);
  EXPECT_EQ(ready.error, HalvixTexts::current().text(tx::whisperCliNotConfigured));
}

// Text that is not JSON, or JSON of another shape, comes back whole and trimmed, as "[1,2]" does.
// An object without "transcription" is the exception and gives an empty text. In the first row "
// one" and " two" are joined with nothing between them; the space in "one two" is the second
// segment's own.
TEST(WhisperJsonTest, SegmentsAreJoinedAsTheyAreAndOtherShapesGiveTheWholeText) {
  struct Case {
    const char* json;
    const char* transcript;
  };
  for (const Case& c : {Case{R"({"transcription":[{"text":" one"},{"text":" two"}]})", "one two"},
                        Case{R"({"result":{}})", ""}, Case{R"( {"transcription":"whole"} )", R"({"transcription":"whole"})"},
                        Case{"  not json  ", "not json"}, Case{"[1,2]", "[1,2]"}}) {
    EXPECT_EQ(WhisperCliSttEngine::parseWhisperJson(QString::fromUtf8(c.json)), QString::fromUtf8(c.transcript)) << c.json;
  }
}
