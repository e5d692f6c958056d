// Voice note takes: a real take from GStreamer's test source read back as
// AAC, and, with a scripted recorder, every path on which a take must go.

#include "media_probe.h"
#include "voice_notes_support.h"

#include "core/services/voice/audio_level_stream.h"
#include "features/messages/data/voice_note_recorder.h"
#include "support/test_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <functional>

namespace {

// Writes a few bytes as its take; the start completes after `startDelay` on the app clock.
class ScriptedRecorder final : public AudioRecorder {
public:
  // The start throws only after startDelay has passed, so setting both makes a start that fails
  // late.
  bool failStart = false;
  Millis startDelay{0};
  // Counts how often the recorder behind the device asked for a stop; a start that failed must
  // leave it at zero.
  int stops = 0;
  QString path;

  QCoro::Task<bool> hasPermission() override { co_return true; }
  // The checks run on every start, so each test with this fake also proves the settings that
  // VoiceNoteRecorder asks for: stereo AAC at 44.1 kHz and 128 kbit/s.
  QCoro::Task<> start(QString take, VoiceRecordingSettings settings) override {
    EXPECT_EQ(settings.encoding, VoiceEncoding::aacLc);
    EXPECT_EQ(settings.bitRate, 128000);
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.channels, 2);
    // Without a delay the coroutine does not suspend, so the take is already running when the call
    // returns. Other tests rely on that.
    if (startDelay.count() > 0) co_await delay(startDelay);
    // Thrown before the file is created, so a failed start leaves nothing on disk.
    // VoiceNoteRecorder answers it with false.
    if (failStart) throw std::runtime_error("no device");
    path = take;
    QFile file(take);
    if (file.open(QIODevice::WriteOnly)) file.write("ftyp-take");
  }
  // Hands back the path and leaves the file alone; deleting an unwanted take is the job of
  // VoiceNoteRecorder.
  QCoro::Task<std::optional<QString>> stop() override {
    ++stops;
    co_return std::optional<QString>(path);
  }
};

class VoiceNoteRecorderTest : public TestWorld {};

}  // namespace

TEST_F(VoiceNoteRecorderTest, ATwoSecondTakeFromTheTestSourceIsStereoAacWithLevels) {
  if (!canProbeMedia()) GTEST_SKIP() << "no GStreamer discoverer in this build";
  if (!hasGstElement("mp4mux") || !(hasGstElement("voaacenc") || hasGstElement("avenc_aac")) || !hasGstElement("level"))
    GTEST_SKIP() << "an AAC encoder, mp4mux or level is not installed";
  VoiceNoteRecorder recorder(createGstreamerRecorder(QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.25")));
  ASSERT_TRUE(recorder.levelStream());
  // Connected before the start, so the first readings are counted too.
  QSignalSpy levels(recorder.levelStream(), &AudioLevelStream::level);
  ASSERT_EQ(runTask(recorder.start(QStringLiteral("voice_")), Millis(10000)), std::optional<bool>(true));
  // A real wait, since the pipeline runs in real time and not on the fake clock.
  QTest::qWait(2000);
  const auto take = runTask(recorder.stop(), Millis(10000));
  ASSERT_TRUE(take && *take) << "no take";
  const QString path = **take;
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("voice_"));
  EXPECT_TRUE(path.endsWith(".m4a"));
  // In Qt's permission flags the last two hex digits stand for the group and for others. A zero
  // result means that the folder, and below it the file, are open to their owner alone.
  EXPECT_EQ(QFileInfo(VoiceNoteRecorder::takeFolder()).permissions() & 0x0077, 0);
  EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);

  const MediaProbe probe = probeMedia(path);
  ASSERT_TRUE(probe.readable);
  EXPECT_TRUE(probe.audioCaps.startsWith("audio/mpeg")) << probe.audioCaps.toStdString();
  EXPECT_TRUE(probe.audioCaps.contains("mpegversion=(int)4")) << probe.audioCaps.toStdString();
  EXPECT_EQ(probe.sampleRate, 44100);
  EXPECT_EQ(probe.channels, 2);
  EXPECT_EQ(probe.videoStreams, 0);
  EXPECT_NEAR(double(probe.durationMs), 2000, 100);

  // About one reading every 60 ms, each a real RMS of the quarter-volume sine (about -15 dBFS).
  EXPECT_GE(levels.count(), 20);
  // 2000 ms at 60 ms each make about 33 readings; the bounds leave room for a slow start and for
  // jitter.
  EXPECT_LE(levels.count(), 40);
  // The first argument of the last signal. A sine with a peak of 0.25 has an RMS of 0.25 / 1.414 =
  // 0.177, and 20 x log10(0.177) is about -15 dB, in the middle of the two bounds.
  const double dbfs = levels.last().first().toDouble();
  EXPECT_GT(dbfs, -25);
  EXPECT_LT(dbfs, -5);
  QFile::remove(path);
}

TEST_F(VoiceNoteRecorderTest, NoTakeIsLeftBehindUnlessItIsHandedOver) {
  struct Case {
    const char* name;
    Millis startDelay;
    bool failStart;
    // Ends the take right after asking for the start; whether a take is handed over.
    std::function<Started<bool>(VoiceNoteRecorder&)> end;
    bool handedOver;
    // Stops expected at the device: one for a take that got started, however late, and none for a
    // start that failed.
    int stops;
  };
  // Checks and removes the take here, because after the handover the recorder no longer deletes
  // it. The recorder is passed as a parameter, since the closure does not outlive the call.
  const auto stopInto = [](VoiceNoteRecorder& r) {
    return startVoid([](VoiceNoteRecorder* rec) -> QCoro::Task<> {
      const std::optional<QString> take = co_await rec->stop();
      if (take) QFile::remove(*take);
      EXPECT_TRUE(take.has_value()) << "the take started late is still handed over";
    }(&r));
  };
  const auto discardInto = [](VoiceNoteRecorder& r) { return startVoid(r.discard()); };
  // The 300 ms rows ask for the end while the start is still pending. Stop and discard then have
  // to wait for the start to finish, or the file it creates afterwards would be left behind.
  const Case cases[] = {
      {"discarded", Millis(0), false, discardInto, false, 1},
      {"stop during a pending start", Millis(300), false, stopInto, true, 1},
      {"discard during a pending start", Millis(300), false, discardInto, false, 1},
      {"start fails", Millis(0), true, discardInto, false, 0},
      {"start fails late, discard waits", Millis(300), true, discardInto, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scripted = std::make_unique<ScriptedRecorder>();
    scripted->startDelay = c.startDelay;
    scripted->failStart = c.failStart;
    // The recorder owns the fake from the next line on; this pointer is good while the recorder
    // lives, that is, to the end of this round.
    ScriptedRecorder* fake = scripted.get();
    VoiceNoteRecorder recorder(std::move(scripted));
    const Started<bool> started = start(recorder.start(QStringLiteral("voice_note_")));
    const Started<bool> ended = c.end(recorder);
    // Waits for both tasks, since the recorder must not go out of scope while the end still works
    // on it.
    ASSERT_TRUE(driveUntil(clock, [&] { return started.done() && ended.done(); }));
    // The exception of a failed start does not reach the caller, who gets false instead.
    EXPECT_EQ(started.value(), !c.failStart);
    EXPECT_EQ(fake->stops, c.stops);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(VoiceNotesTest::takesLeft().isEmpty()) << VoiceNotesTest::takesLeft().join(", ").toStdString();
  }
}

TEST_F(VoiceNoteRecorderTest, DisposeDeletesARunningOrStartingTakeAndLeftoversAreSwept) {
  // What a crashed run left: the first recorder of this run sweeps its takes only.
  ASSERT_TRUE(QDir().mkpath(VoiceNoteRecorder::takeFolder()));
  // The three kinds of take names are swept, in both file types. The text file stays, which shows
  // that the sweep goes by name and does not empty the folder.
  for (const char* name : {"voice_1_aaaaaa.m4a", "voice_note_2_bbbbbb.m4a", "video_note_3_cccccc.mp4", "other.txt"}) {
    QFile file(QDir(VoiceNoteRecorder::takeFolder()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  {
    // Building the recorder is enough for the sweep; no take has to be started.
    VoiceNoteRecorder first(std::make_unique<ScriptedRecorder>());
    EXPECT_EQ(VoiceNotesTest::takesLeft(), QStringList{"other.txt"});
  }
  // Removed by hand, because the checks below expect an empty folder.
  ASSERT_TRUE(QFile::remove(QDir(VoiceNoteRecorder::takeFolder()).filePath("other.txt")));

  // Zero destroys the recorder with a take running and its file on disk; 300 ms destroys it while
  // the start is still waiting.
  for (Millis startDelay : {Millis(0), Millis(300)}) {
    SCOPED_TRACE(startDelay.count());
    auto scripted = std::make_unique<ScriptedRecorder>();
    scripted->startDelay = startDelay;
    auto recorder = std::make_unique<VoiceNoteRecorder>(std::move(scripted));
    const Started<bool> started = start(recorder->start(QStringLiteral("voice_")));
    if (startDelay.count() == 0) {
      ASSERT_TRUE(started.done());
      ASSERT_EQ(VoiceNotesTest::takesLeft().size(), 1);
    }
    // The pending start outlives the recorder here. It resumes when the clock is driven below and
    // must finish without the object, deleting what it has just created.
    recorder.reset();
    ASSERT_TRUE(driveUntil(clock, [&] { return started.done(); }));
    // With no delay the start had already answered before the recorder was destroyed, so its value
    // is not checked here.
    if (startDelay.count() > 0) {
      EXPECT_FALSE(started.value()) << "a start that finishes after dispose is refused";
    }
    EXPECT_TRUE(VoiceNotesTest::takesLeft().isEmpty()) << VoiceNotesTest::takesLeft().join(", ").toStdString();
  }

}
