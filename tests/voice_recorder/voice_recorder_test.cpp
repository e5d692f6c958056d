// The voice recorder: a real clip from GStreamer's test source in the WAV
// format the assistant expects, and, with a scripted recorder, every path
// on which the clip file must go.

#include "support/test_world.h"

#include "core/services/voice/voice_recorder_service.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <functional>

#include <unistd.h>

namespace {

// Runs the recorder service on a real GStreamer pipeline once and otherwise on a scripted
// recorder, and looks into the clip folder after each way a recording can end. The service owns
// the recorder it is given, creates the clip file before starting it, and must remove the file
// however the recording ends. The scripted delays run on the fake clock, so those tests have to
// advance it while a task is pending.
QStringList clipsLeft() {
  return QDir(VoiceRecorderService::clipFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A recorder whose answers and file writing the test decides.
class ScriptedRecorder final : public AudioRecorder {
public:
  bool permission = true;
  bool failStart = false;
  bool failStop = false;
  // The clip's bytes appear this long after the stop (on the app clock).
  Millis writeDelay{0};
  // The start completes this long after it was asked for (on the app clock).
  Millis startDelay{0};
  // Counted before a scripted failure is thrown, so failed stops are included.
  int stops = 0;
  // Known only once the start has completed, and the place where stop writes the clip.
  QString path;
  // Held here because stop returns before the late write happens.
  ClockTimer writer;
  QObject context;

  QCoro::Task<bool> hasPermission() override { co_return permission; }
  QCoro::Task<> start(QString clip, VoiceRecordingSettings settings) override {
    if (failStart) throw std::runtime_error("no device");
    // These are EXPECT checks because the ASSERT macros contain a plain return, which a coroutine
    // does not allow.
    EXPECT_EQ(settings.sampleRate, 16000);
    EXPECT_EQ(settings.channels, 1);
    EXPECT_TRUE(QFile::exists(clip)) << "the clip file is created before the recorder writes it";
    if (startDelay.count() > 0) co_await delay(startDelay);
    path = clip;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    ++stops;
    if (failStop) throw std::runtime_error("device lost");
    // Copied, so that the late write does not depend on the member, which another start could
    // change.
    const QString target = path;
    auto write = [target] {
      QFile file(target);
      if (file.open(QIODevice::WriteOnly)) file.write("RIFF-clip");
    };
    if (writeDelay.count() == 0)
      write();
    else
      writer = Clock::instance().startTimer(writeDelay, false, &context, write);
    // Deliberately not the clip's path. The service must read the file it created itself; if it
    // followed this answer, the expected clip bytes below would not match.
    co_return std::optional<QString>(QStringLiteral("/etc/passwd"));
  }
};

class VoiceRecorderTest : public TestWorld {};

TEST_F(VoiceRecorderTest, RecordsAShortClipFromTheTestSourceAsSixteenKilohertzMonoWav) {
  VoiceRecorderService recorder(createGstreamerRecorder(QStringLiteral("audiotestsrc is-live=true wave=sine")));
  const auto started = runTask(recorder.startRecording(), Millis(10000));
  ASSERT_EQ(started, std::optional<bool>(true));
  EXPECT_TRUE(recorder.isRecording());
  // Real time, since the pipeline does not follow the fake clock. At 2 bytes a sample, 0.3 s is
  // about 9600 bytes, three times the 3200 that the size check below asks for beyond the header.
  QTest::qWait(300);
  const auto clip = runTask(recorder.stopRecordingAndEncode(), Millis(10000));
  // The outer optional is empty when the task did not finish in time, the inner one when there was
  // no clip.
  ASSERT_TRUE(clip && *clip) << "no clip";
  const QByteArray wav = QByteArray::fromBase64(clip->value().toLatin1());
  // A plain PCM WAV header takes 44 bytes, and the fixed offsets read below all lie within it.
  ASSERT_GE(wav.size(), 44);
  EXPECT_EQ(wav.left(4), "RIFF");
  EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
  const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
  const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
  EXPECT_EQ(u16(20), 1);       // PCM
  EXPECT_EQ(u16(22), 1);       // one channel
  EXPECT_EQ(u32(24), 16000u);  // samples per second
  EXPECT_EQ(u16(34), 16);      // bits per sample
  // About 0.3 s of 16-bit samples, far from empty.
  EXPECT_GT(wav.size(), 44 + 2 * 16000 / 10);
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_TRUE(clipsLeft().isEmpty()) << clipsLeft().join(", ").toStdString();
}

TEST_F(VoiceRecorderTest, TheClipFolderIsPrivateToTheUser) {
  auto scripted = std::make_unique<ScriptedRecorder>();
  VoiceRecorderService recorder(std::move(scripted));
  ASSERT_EQ(runTask(recorder.startRecording()), std::optional<bool>(true));
  const auto permissions = QFileInfo(VoiceRecorderService::clipFolder()).permissions();
  EXPECT_FALSE(permissions & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther));
  // The scripted recorder writes nothing before its stop, so this file is the one the service made
  // in advance.
  ASSERT_EQ(clipsLeft().size(), 1);
  EXPECT_TRUE(clipsLeft().first().startsWith("voice_"));
  EXPECT_TRUE(clipsLeft().first().endsWith(".wav"));
  EXPECT_TRUE(runTask(recorder.cancelRecording()));
}

// Each case scripts the recorder, starts it, ends the recording in its own way and compares the
// clip. Whatever happened, the service must be idle afterwards and the folder empty.
TEST_F(VoiceRecorderTest, NoClipIsLeftBehindOnAnyPath) {
  struct Case {
    const char* name;
    std::function<void(ScriptedRecorder&)> script;
    bool starts;
    // What the test does after the start; the stop's answer (empty: none).
    std::function<std::optional<QString>(VoiceRecorderService&, TestWorld&)> finish;
    std::optional<QString> clip;
  };
  // Flattens the two optionals, so a task that did not finish and a stop without a clip both read
  // as no clip.
  const auto stop = [](VoiceRecorderService& r, TestWorld&) { return runTask(r.stopRecordingAndEncode()).value_or(std::nullopt); };
  const Case cases[] = {
      {"permission refused", [](ScriptedRecorder& s) { s.permission = false; }, false, stop, std::nullopt},
      {"recorder fails to start", [](ScriptedRecorder& s) { s.failStart = true; }, false, stop, std::nullopt},
      {"stopped", [](ScriptedRecorder&) {}, true, stop, QString::fromLatin1(QByteArray("RIFF-clip").toBase64())},
      {"recorder fails to stop", [](ScriptedRecorder& s) { s.failStop = true; }, true, stop, std::nullopt},
      {"cancelled",
       [](ScriptedRecorder&) {},
       true,
       [](VoiceRecorderService& r, TestWorld&) {
         // The stop after the cancel shows that a cancelled clip cannot be fetched any more.
         EXPECT_TRUE(runTask(r.cancelRecording()));
         return runTask(r.stopRecordingAndEncode()).value_or(std::nullopt);
       },
       std::nullopt},
      {"disposed while recording",
       [](ScriptedRecorder&) {},
       true,
       [](VoiceRecorderService& r, TestWorld&) {
         r.dispose();
         return runTask(r.stopRecordingAndEncode()).value_or(std::nullopt);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scripted = std::make_unique<ScriptedRecorder>();
    // The script is applied before the recorder moves into the service, which owns it from then
    // on.
    c.script(*scripted);
    VoiceRecorderService recorder(std::move(scripted));
    EXPECT_EQ(runTask(recorder.startRecording()), std::optional<bool>(c.starts));
    EXPECT_EQ(recorder.isRecording(), c.starts);
    // Also called when the start failed; such a stop must give nothing.
    EXPECT_EQ(c.finish(recorder, *this), c.clip);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(clipsLeft().isEmpty()) << clipsLeft().join(", ").toStdString();
  }
}

TEST_F(VoiceRecorderTest, WaitsForAClipThatTheRecorderFinishesLate) {
  struct Case {
    int writtenAfterMs;
    bool read;
  };
  // The service waits for the bytes for a limited time: a clip written after 250 ms is still read,
  // one that needs 400 ms is given up.
  for (const Case c : {Case{250, true}, Case{400, false}}) {
    SCOPED_TRACE(c.writtenAfterMs);
    auto scripted = std::make_unique<ScriptedRecorder>();
    scripted->writeDelay = Millis(c.writtenAfterMs);
    VoiceRecorderService recorder(std::move(scripted));
    ASSERT_EQ(runTask(recorder.startRecording()), std::optional<bool>(true));
    auto pending = start(recorder.stopRecordingAndEncode());
    // Up to 600 ms in steps of 10 ms, beyond both delays, so a task that is still pending
    // afterwards is stuck.
    for (int i = 0; i < 60 && !pending.done(); ++i) clock.advance(Millis(10));
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value().has_value(), c.read);
    EXPECT_TRUE(clipsLeft().isEmpty());
  }
}

// The recorder needs 300 ms to start and the end is asked for before that. The request must not
// get lost, or the recorder would go on running after the user has ended it.
TEST_F(VoiceRecorderTest, AStopOrCancelDuringAPendingStartStopsTheClipOnceItStarts) {
  struct Case {
    const char* name;
    std::function<Started<bool>(VoiceRecorderService&)> end;
  };
  const Case cases[] = {
      {"cancel", [](VoiceRecorderService& r) { return startVoid(r.cancelRecording()); }},
      {"stop", [](VoiceRecorderService& r) {
         // The stop gives text while the table wants a bool task, so a small polling task stands
         // for its end. The shared pointer is passed as a parameter and not captured, because the
         // lambda object is gone while its coroutine is still suspended.
         auto stopped = std::make_shared<Started<std::optional<QString>>>(start(r.stopRecordingAndEncode()));
         return startVoid([](auto s) -> QCoro::Task<> {
           while (!s->done()) co_await delay(Millis(5));
         }(stopped));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scripted = std::make_unique<ScriptedRecorder>();
    scripted->startDelay = Millis(300);
    // Stays valid as long as the service below, which owns the recorder.
    ScriptedRecorder* recorderFake = scripted.get();
    VoiceRecorderService recorder(std::move(scripted));
    const Started<bool> started = start(recorder.startRecording());
    // The fake clock has not moved yet, so the start is still waiting out its delay.
    ASSERT_FALSE(started.done());
    EXPECT_EQ(runTask(recorder.startRecording()), std::optional<bool>(false)) << "one start at a time";
    const Started<bool> ended = c.end(recorder);
    ASSERT_TRUE(driveUntil(clock, [&] { return started.done() && ended.done(); }));
    EXPECT_EQ(recorderFake->stops, 1) << "the late start is stopped";
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(clipsLeft().isEmpty()) << clipsLeft().join(", ").toStdString();
  }
}

TEST_F(VoiceRecorderTest, ClipsOfAnEarlierRunAreSweptAndAFolderOthersCanEnterIsNarrowedOrRefused) {
  const QString folder = VoiceRecorderService::clipFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  // Sets the folder to 0755, which lets other users list and enter it.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther));
  for (const char* name : {"voice_1700000000000_abcdef.wav", "keep.txt"}) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  {
    // The sweep happens on construction, before any recording. The block ends this service before
    // the folder changes hands.
    VoiceRecorderService recorder(std::make_unique<ScriptedRecorder>());
    EXPECT_EQ(clipsLeft(), QStringList{"keep.txt"}) << "only what the recorder names as its own goes";
    ASSERT_EQ(runTask(recorder.startRecording()), std::optional<bool>(true));
    // In Qt's permission flags this mask covers the group and other bits.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "narrowed to the user";
    EXPECT_TRUE(runTask(recorder.cancelRecording()));
  }
  // The checks above have already run for every user; only the rest is skipped.
  if (::getuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
  ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
  VoiceRecorderService recorder(std::make_unique<ScriptedRecorder>());
  // Permission bits do not hold root back, so the refusal has to come from the service looking at
  // who owns the folder.
  EXPECT_EQ(runTask(recorder.startRecording()), std::optional<bool>(false)) << "a folder of another user is refused";
  EXPECT_EQ(clipsLeft(), QStringList{"keep.txt"});
}

TEST_F(VoiceRecorderTest, StopWithoutAStartGivesNothing) {
  VoiceRecorderService recorder(std::make_unique<ScriptedRecorder>());
  // The outer optional is set and the inner one empty: the task finished, and there was no clip.
  EXPECT_EQ(runTask(recorder.stopRecordingAndEncode()), std::optional<std::optional<QString>>(std::optional<QString>()));
}

}  // namespace
