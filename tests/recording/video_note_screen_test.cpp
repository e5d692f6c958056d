// The video note recorder screen offscreen with a fake camera: a held take
// closes the screen with its file once, a cancelled or too short one leaves
// nothing and the screen open, back during a take deletes it, a missing
// camera says so; shots.

#include "fake_camera.h"
#include "voice_notes_support.h"

#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/screens/video_note_recorder_screen.h"
#include "l10n/keys/msg.h"
#include "support/test_world.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>

using namespace VoiceNotesTest;

namespace {

// Plays mouse presses, moves and releases into the video recorder screen, which runs over a fake
// camera, and steps the fake clock between them. The screen's callbacks write into the fixture:
// the number of closes, the last take and the notices shown. A long press starts a take; a
// release, a slide to the left or a back request ends it, and the tests then compare those fields
// with the files still in the take folder.
class VideoNoteScreenTest : public TestWorld {
protected:
  void open(bool withCamera = true) {
    auto cameras = std::make_unique<FakeCameras>();
    if (!withCamera) cameras->list.clear();
    screen = std::make_unique<VideoNoteRecorderScreen>(
        std::make_unique<RoundVideoNoteSession>(std::move(cameras)),
        [this](std::optional<QString> take) {
          ++closes;
          result = take;
        },
        [this](const QString& text) { notices << text; });
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(420, 640);
    screen->show();
    // A ready camera and an error both end the wait, so the helper also serves the test without a
    // camera.
    ASSERT_TRUE(driveUntil(clock, [&] { return screen->session().ready().value() || screen->errorText(); }));
  }
  // Qt reports the buttons still held after the event, so a release carries none, while a press
  // and a move carry the left one. A move without it would not look like a drag.
  void mouse(QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), QPointF(screen->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.get(), &event);
  }
  // Thirty steps of 16 ms, 480 ms in all, let work that continues from one step to the next run to
  // its end. The time also counts towards a running take.
  void settleFrames() {
    for (int i = 0; i < 30; ++i) clock.advance(Millis(16));
  }
  const AppLocalizations& l() const { return AppLocalizations::of(screen.get()); }

  std::unique_ptr<VideoNoteRecorderScreen> screen;
  int closes = 0;
  // Empty both before a close and after a close without a take, so it has to be read together with
  // closes.
  std::optional<QString> result;
  QStringList notices;
};

}  // namespace

TEST_F(VideoNoteScreenTest, AHeldTakeClosesTheScreenOnceWithItsFile) {
  open();
  EXPECT_TRUE(screen->findChild<QLabel*>("video-note-hint")->isVisible());
  shootInEveryLook(*screen, "video_note_screen_idle");
  mouse(QEvent::MouseButtonPress, QPoint(210, 500));
  // Long enough to turn the press into a hold. The 200 ms press in the next test stays a tap.
  clock.advance(Millis(512));
  settleFrames();
  ASSERT_TRUE(screen->session().isRecording());
  EXPECT_FALSE(screen->findChild<QLabel*>("video-note-hint")->isVisible()) << "the record bar takes its place";
  QImage frame(640, 480, QImage::Format_RGB32);
  frame.fill(QColor(70, 110, 150));
  screen->session().controller()->preview().setValue(frame);
  shootInEveryLook(*screen, "video_note_screen_recording");
  // Together with the 480 ms of settling, the take is now well over a second and is not turned
  // down as too short.
  clock.advance(Millis(1000));
  mouse(QEvent::MouseButtonRelease, QPoint(210, 500));
  settleFrames();
  EXPECT_EQ(closes, 1);
  ASSERT_TRUE(result);
  EXPECT_TRUE(QFile::exists(*result));
  QFile::remove(*result);

  // A second stop after the screen closed does not close it again and keeps no file.
  clock.advance(Millis(1000));
  // The fixture still owns the screen after its close callback, so its controller can be driven
  // on. Starting hands-free needs no pointer.
  screen->controller().startHandsFree();
  settleFrames();
  clock.advance(Millis(2000));
  screen->controller().lockedSend();
  settleFrames();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
}

TEST_F(VideoNoteScreenTest, CancelledShortAndBackedOutTakesLeaveNothing) {
  open();
  mouse(QEvent::MouseButtonPress, QPoint(300, 500));
  clock.advance(Millis(512));
  settleFrames();
  // A slide of 200 pixels to the left while the button is held cancels the take. The press begins
  // at 300 to leave room for it.
  mouse(QEvent::MouseMove, QPoint(100, 500));
  settleFrames();
  EXPECT_EQ(closes, 0) << "a cancel keeps the screen";
  EXPECT_TRUE(takesLeft().isEmpty());

  clock.advance(Millis(1000));
  mouse(QEvent::MouseButtonPress, QPoint(300, 500));
  clock.advance(Millis(512));
  // No settling here: its 480 ms would lengthen a take that is meant to be too short.
  clock.advance(Millis(400));
  mouse(QEvent::MouseButtonRelease, QPoint(300, 500));
  settleFrames();
  EXPECT_EQ(notices, QStringList{l().text(tx::msgRecHoldHint)}) << "too short";
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(takesLeft().isEmpty());

  // A tap keeps video mode and shows the hint.
  clock.advance(Millis(1000));
  mouse(QEvent::MouseButtonPress, QPoint(300, 500));
  clock.advance(Millis(200));
  mouse(QEvent::MouseButtonRelease, QPoint(300, 500));
  EXPECT_EQ(screen->controller().mode(), HoldToRecordMode::video);
  // The short take gave the first notice, the tap gives the second.
  EXPECT_EQ(notices.size(), 2);

  clock.advance(Millis(1000));
  mouse(QEvent::MouseButtonPress, QPoint(300, 500));
  clock.advance(Millis(512));
  settleFrames();
  ASSERT_TRUE(screen->session().isRecording());
  screen->requestBack();
  // The close comes after the back request, not within it, so the test waits for it before looking
  // at the folder.
  ASSERT_TRUE(driveUntil(clock, [&] { return closes == 1; }));
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(screen->controller().state(), HoldToRecordState::idle);
  EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
}

TEST_F(VideoNoteScreenTest, WithoutACameraTheScreenSaysSo) {
  open(false);
  ASSERT_TRUE(screen->errorText());
  EXPECT_EQ(*screen->errorText(), l().text(tx::msgCameraUnavailable));
  EXPECT_TRUE(screen->findChild<QLabel*>("video-note-error")->isVisible());
  // Growing by one pixel and shrinking back forces a new layout and ends at the same size.
  shootInEveryLook(*screen, "video_note_screen_camera_unavailable", [&] { screen->resize(420, 641); screen->resize(420, 640); });
}
