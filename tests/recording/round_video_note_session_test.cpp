// Round video notes: a real take from GStreamer's test sources with both
// tracks, and, with a fake camera, every path on which a take must go.

#include "media_probe.h"
#include "fake_camera.h"
#include "voice_notes_support.h"

#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/widgets/round_video_note_overlay.h"
#include "support/test_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using VoiceNotesTest::CameraLog;
using VoiceNotesTest::FakeCameras;

namespace {

// Runs round video sessions through initialize, start and then stop, discard or dispose, and
// checks that a file survives when stop hands it over and is gone otherwise. One test records from
// GStreamer sources in real time; the others use FakeCameras on the fake clock, with a shared log
// that counts openings and stops. The last two tests cover the circle's diameter and the overlay
// that draws the session's preview and progress.
class RoundVideoNoteSessionTest : public TestWorld {};

}  // namespace

TEST_F(RoundVideoNoteSessionTest, ATakeFromTheTestSourcesHasAPictureAndASoundTrack) {
  if (!canProbeMedia()) GTEST_SKIP() << "no GStreamer discoverer in this build";
  for (const char* element : {"videotestsrc", "audiotestsrc", "mp4mux", "h264parse", "appsink"})
    if (!hasGstElement(element)) GTEST_SKIP() << element << " is not installed";
  // Either H.264 encoder is enough, and the same goes for AAC below. A machine without them skips
  // the test instead of failing it.
  if (!hasGstElement("x264enc") && !hasGstElement("openh264enc")) GTEST_SKIP() << "no H.264 encoder";
  if (!hasGstElement("voaacenc") && !hasGstElement("avenc_aac")) GTEST_SKIP() << "no AAC encoder";

  // Live sources deliver data at the pace of real time, so the length of the waits below decides
  // the length of the take.
  RoundVideoNoteSession session(createGstreamerCameraFacility(QStringLiteral("videotestsrc is-live=true"),
                                                              QStringLiteral("audiotestsrc is-live=true")));
  ASSERT_EQ(runTask(session.initialize(), Millis(10000)), std::optional<bool>(true));
  EXPECT_TRUE(session.ready().value());
  ASSERT_TRUE(session.controller());
  // The pipeline does not follow the fake clock, so this test waits in real time for the first
  // frame.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.controller()->preview().value().isNull(); }, 5000)) << "no preview frame";
  EXPECT_EQ(session.controller()->preview().value().size(), QSize(640, 480));
  ASSERT_EQ(runTask(session.start(), Millis(10000)), std::optional<bool>(true));
  QTest::qWait(1500);
  const auto take = runTask(session.stop(), Millis(15000));
  // The outer optional comes from runTask, the inner one is the session's own answer; both must be
  // filled for a take to exist.
  ASSERT_TRUE(take && *take) << "no take";
  const MediaProbe probe = probeMedia(**take);
  ASSERT_TRUE(probe.readable);
  EXPECT_EQ(probe.videoStreams, 1);
  EXPECT_EQ(probe.audioStreams, 1);
  EXPECT_TRUE(probe.videoCaps.startsWith("video/x-h264")) << probe.videoCaps.toStdString();
  EXPECT_TRUE(probe.audioCaps.startsWith("audio/mpeg")) << probe.audioCaps.toStdString();
  EXPECT_EQ(probe.width, 640);
  EXPECT_EQ(probe.height, 480);
  // The wait was 1500 ms; the lower bound of 1000 leaves room for the time the pipeline needs to
  // get going.
  EXPECT_GT(probe.durationMs, 1000);
  EXPECT_TRUE(QFileInfo(**take).fileName().startsWith("video_note_"));
  // A take that was handed over belongs to the caller. Left here, it would also show up in the
  // takesLeft() check at the end.
  QFile::remove(**take);

  // A second take after the first, thrown away by dispose while it runs.
  ASSERT_EQ(runTask(session.start(), Millis(10000)), std::optional<bool>(true));
  // Gives the second take time to write something, so that dispose has a real file to delete.
  QTest::qWait(300);
  EXPECT_TRUE(runTask(session.dispose(), Millis(15000)));
  EXPECT_FALSE(session.ready().value());
  EXPECT_TRUE(VoiceNotesTest::takesLeft().isEmpty()) << VoiceNotesTest::takesLeft().join(", ").toStdString();
}

TEST_F(RoundVideoNoteSessionTest, OpensTheFrontCameraOnceAndRefusesStartsThatCannotBe) {
  auto cameras = std::make_unique<FakeCameras>();
  // The session takes ownership in the next step, so the plain pointer is kept for reading the log
  // while the session lives.
  FakeCameras* fake = cameras.get();
  RoundVideoNoteSession session(std::move(cameras));
  EXPECT_EQ(runTask(session.start()), std::optional<bool>(false)) << "before initialize";
  ASSERT_EQ(runTask(session.initialize()), std::optional<bool>(true));
  // A repeated initialize succeeds without opening a second camera, which the count of one below
  // proves.
  ASSERT_EQ(runTask(session.initialize()), std::optional<bool>(true));
  EXPECT_EQ(fake->log->opened, 1);
  EXPECT_EQ(fake->log->lastOpened, "front");
  ASSERT_EQ(runTask(session.start()), std::optional<bool>(true));
  EXPECT_EQ(runTask(session.start()), std::optional<bool>(false)) << "while a take runs";

  // Half the progress after 30 s puts the full length at 60 s. The next step reaches 75 s, where
  // the value stays at 1.0 instead of rising to 1.25.
  clock.advance(Millis(30000));
  EXPECT_DOUBLE_EQ(session.progress().value(), 0.5);
  clock.advance(Millis(45000));
  EXPECT_DOUBLE_EQ(session.progress().value(), 1.0);
  EXPECT_TRUE(session.isRecording()) << "the maximum does not end the take";

  // Both stops are asked for before the clock is driven, so the second meets the first still at
  // work. It gets nothing, which keeps one file from being handed to two callers.
  const Started<std::optional<QString>> first = start(session.stop());
  const Started<std::optional<QString>> second = start(session.stop());
  ASSERT_TRUE(second.done()) << "a second stop answers at once";
  EXPECT_EQ(second.value(), std::nullopt);
  ASSERT_TRUE(driveUntil(clock, [&] { return first.done(); }));
  ASSERT_TRUE(first.value());
  EXPECT_TRUE(first.value()->startsWith(VoiceNoteRecorder::takeFolder())) << "the session's own take, not the camera's word";
  EXPECT_DOUBLE_EQ(session.progress().value(), 1.0) << "progress keeps its last value";
  QFile::remove(*first.value());
  EXPECT_TRUE(runTask(session.discard())) << "nothing to discard";
  // Neither the second stop nor the discard after the handover reached the camera.
  EXPECT_EQ(fake->log->stops, 1);

  auto none = std::make_unique<FakeCameras>();
  none->list.clear();
  RoundVideoNoteSession without(std::move(none));
  EXPECT_EQ(runTask(without.initialize()), std::optional<bool>(false));
  EXPECT_FALSE(without.ready().value());
}

TEST_F(RoundVideoNoteSessionTest, NoTakeIsLeftBehindUnlessStopHandsItOver) {
  struct Case {
    const char* name;
    // With 300 ms the start is still waiting when the end is asked for; with zero the end meets a
    // take that is already running.
    Millis startDelay;
    bool failStart;
    // What ends the take, asked for right after the start.
    std::function<Started<bool>(RoundVideoNoteSession&, std::shared_ptr<std::optional<QString>>)> end;
    bool handedOver;
  };
  // The session is passed by pointer into the coroutine, so it has to outlive the task. The loop
  // makes sure of that by driving until the end is done before the session goes out of scope.
  const auto stopInto = [](RoundVideoNoteSession& s, std::shared_ptr<std::optional<QString>> out) {
    return startVoid([](RoundVideoNoteSession* session, std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
      *into = co_await session->stop();
    }(&s, out));
  };
  // Discard and dispose leave the out pointer untouched, so the handed optional stays empty and
  // matches handedOver false.
  const auto discard = [](RoundVideoNoteSession& s, std::shared_ptr<std::optional<QString>>) { return startVoid(s.discard()); };
  const auto dispose = [](RoundVideoNoteSession& s, std::shared_ptr<std::optional<QString>>) { return startVoid(s.dispose()); };
  const Case cases[] = {
      {"stop", Millis(0), false, stopInto, true},
      {"stop during a pending start", Millis(300), false, stopInto, true},
      {"discard", Millis(0), false, discard, false},
      {"discard during a pending start", Millis(300), false, discard, false},
      {"dispose of a running take", Millis(0), false, dispose, false},
      {"dispose during a pending start", Millis(300), false, dispose, false},
      {"start fails", Millis(300), true, discard, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cameras = std::make_unique<FakeCameras>();
    cameras->startDelay = c.startDelay;
    cameras->failStart = c.failStart;
    // A shared copy taken before the move keeps the log readable whatever the session does with
    // its cameras.
    const std::shared_ptr<CameraLog> log = cameras->log;
    RoundVideoNoteSession session(std::move(cameras));
    ASSERT_EQ(runTask(session.initialize()), std::optional<bool>(true));
    const Started<bool> started = start(session.start());
    auto handed = std::make_shared<std::optional<QString>>();
    // Asked for before the clock moves, so that a delayed start is really pending at this point.
    const Started<bool> ended = c.end(session, handed);
    ASSERT_TRUE(driveUntil(clock, [&] { return started.done() && ended.done(); }));
    EXPECT_FALSE(session.isRecording());
    // A failed start has nothing to stop. In the other cases the count is exactly one, also when
    // the end came first: the camera is stopped once the late start has gone through.
    EXPECT_EQ(log->stops, c.failStart ? 0 : 1) << "the camera is never left recording";
    EXPECT_EQ(handed->has_value(), c.handedOver);
    // The handed take is removed first, so a file found by the next check is one that the session
    // left behind.
    if (*handed) QFile::remove(**handed);
    EXPECT_TRUE(VoiceNotesTest::takesLeft().isEmpty()) << VoiceNotesTest::takesLeft().join(", ").toStdString();
  }
}

TEST(RoundVideoDiameter, FollowsTheScreenShape) {
  struct Case {
    double w, h, d;
  };
  // The rows show two rules. A screen taller than 1.3 times its width gets the width less 28: 390
  // gives 362, and 100 x 131 gives 72. Other shapes get 60 % of the shorter side: 720 gives 432.
  // At exactly 1.3, 100 x 130, the second rule still holds and gives 60.
  for (const Case c : {Case{390, 844, 362}, Case{1280, 720, 432}, Case{600, 600, 360}, Case{100, 130, 60}, Case{100, 131, 72}})
    EXPECT_DOUBLE_EQ(roundVideoDiameter(c.w, c.h), c.d) << c.w << " x " << c.h;
}

TEST_F(RoundVideoNoteSessionTest, TheOverlayEntersDarkThenShowsThePictureAndLetsPointersThrough) {
  // Declared before the page, so it is destroyed after the page and the overlay that refers to it.
  RoundVideoNoteSession session(std::make_unique<FakeCameras>());
  QWidget page;
  page.setAttribute(Qt::WA_DontShowOnScreen);
  page.setAutoFillBackground(true);
  page.resize(640, 480);
  // The page is the parent and deletes the overlay.
  auto* overlay = new RoundVideoNoteOverlay(session, 0.2, &page);
  overlay->resize(page.size());
  page.show();
  QCoreApplication::processEvents();
  // Mouse events have to reach the page beneath, so the overlay and its circle must both let them
  // through.
  EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
  auto* circle = page.findChild<QWidget*>("round-video-note-circle");
  ASSERT_TRUE(circle);
  EXPECT_TRUE(circle->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_LT(overlay->entranceProgress(), 0.01);
  // The entrance runs on the app clock: near zero before this step, complete after 192 ms.
  clock.advance(Millis(192));
  EXPECT_DOUBLE_EQ(overlay->entranceProgress(), 1.0);
  // The page is 640 x 480, not tall enough for the width rule, so the diameter is 0.6 x 480 = 288.
  // The circle's widget is 22 pixels wider than that, 310 in all.
  EXPECT_DOUBLE_EQ(overlay->diameter(), 288) << "60 % of the shorter side";
  EXPECT_EQ(circle->width(), 288 + 22);
  EXPECT_FALSE(overlay->showsPreview()) << "dark until the camera is ready";
  VoiceNotesTest::shootInEveryLook(page, "video_note_overlay_waiting");

  ASSERT_EQ(runTask(session.initialize()), std::optional<bool>(true));
  ASSERT_EQ(runTask(session.start()), std::optional<bool>(true));
  QImage frame(640, 480, QImage::Format_RGB32);
  // Red grows to the right and green downwards, so a mirrored, turned or badly cropped picture can
  // be told from the shot.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, 160));
  session.controller()->preview().setValue(frame);
  // Twenty of sixty seconds, so the shot shows the progress at one third.
  clock.advance(Millis(20000));
  EXPECT_TRUE(overlay->showsPreview());
  VoiceNotesTest::shootInEveryLook(page, "video_note_overlay_recording");
  // Ends the running take before the session is destroyed, so no file stays behind.
  EXPECT_TRUE(runTask(session.discard()));
}
