// Faces over the camera pictures: the boxes of a letterboxed webcam tile,
// and the stream overlay's refreshes on a fake recogniser and the fake clock.

#include "support/test_world.h"

#include "core/i18n/app_localization_scope.h"
#include "features/cameras/presentation/controller/local_camera_feed.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "features/cameras/presentation/widgets/camera_view/stream_face_overlay.h"
#include "l10n/keys/cameras.h"

#include <QBuffer>

namespace {

// The corners are fractions of the width and height, from 0 to 1, so a face does not depend on the
// size it is drawn at.
FaceDetectionResult face(double x1, double y1, double x2, double y2, std::optional<QString> label, double confidence,
                         bool match) {
  FaceDetectionResult f;
  f.x1 = x1;
  f.y1 = y1;
  f.x2 = x2;
  f.y2 = y2;
  f.label = std::move(label);
  f.confidence = confidence;
  f.isMatch = match;
  return f;
}

// Gives the overlay encoded bytes, as its frames are JPEG data. The overlay takes the picture's
// aspect ratio from them.
QByteArray jpegOf(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// Loose limits and not an exact colour, so a slightly blended pixel of the box's line still
// counts.
bool isRedish(QRgb p) { return qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120; }

}  // namespace

class CameraFaces : public TestWorld {};

TEST_F(CameraFaces, AFaceAtTheRightEdgeEndsAtTheTilesEdgeEvenWhenTheVideoIsLetterboxed) {
  TestCaptureProvider provider;
  auto feed = std::make_unique<LocalCameraFeed>(provider.openCamera("green", QSize(320, 240), 30));
  QString error;
  ASSERT_TRUE(feed->start(&error)) << error.toStdString();
  CameraItem camera = CameraItem::local("green", "Test camera (green)", 0, "Desk");
  LocalCameraViewer tile(camera, feed.get(), QList<FaceDetectionResult>{face(0.5, 0.3, 1.0, 0.7, std::nullopt, 0.5, false)},
                         true);
  // At 240 high the picture is 320 wide, which leaves bands of 140: it covers x from 140 to 460.
  // The face's right side, 1.0, must land at 600 and not at 460.
  tile.resize(600, 240);  // a 4:3 picture in a wide tile: black bands left and right
  tile.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return feed->renderer()->framesRendered() > 0; }, 10000));
  // Lets the event loop run after the first frame, so the tile can repaint before it is grabbed.
  QTest::qWait(50);
  const QImage shot = tile.grab().toImage();
  // The face spans 0.3 to 0.7 of 240, so y from 72 to 168. Row 120 crosses its sides well away
  // from its corners.
  const int row = 120;
  EXPECT_TRUE(isRedish(shot.pixel(shot.width() - 2, row))) << "the box's right side is at the tile's edge";
  EXPECT_EQ(qGreen(shot.pixel(shot.width() - 8, row)), 0) << "inside the box, the letterbox band is black";
  // x = 200 lies inside the picture and left of the box, which starts at 300.
  EXPECT_GT(qGreen(shot.pixel(200, row)), 150) << "the picture is the webcam's green";
  EXPECT_EQ(LocalCameraViewer::frameColour(camera), QColor(0x22, 0xC5, 0x5E));
  // Only the name changes between the two checks, so it is the name that selects the colour.
  camera.name = "FaceTime HD Camera";
  EXPECT_EQ(LocalCameraViewer::frameColour(camera), QColor(0x1E, 0x88, 0xE5));
  // This is the feed's own release, called through the pointer. The unique_ptr still owns the feed
  // and deletes it at the end.
  feed->release();
}

TEST_F(CameraFaces, TheStreamOverlayRecognisesEachNewFrameOnceAndSkipsTicksWhileBusy) {
  FrameNotifier frames;
  // Declared before the overlay, whose callback holds references to it and to `asked`, so both
  // outlive the overlay.
  std::optional<Completer<QList<FaceDetectionResult>>> pending;
  int asked = 0;
  StreamFaceOverlay overlay(&frames, Millis(600), [&](QByteArray) -> QCoro::Task<QList<FaceDetectionResult>> {
    ++asked;
    pending.emplace();
    // The coroutine waits on its own copy, because the next call replaces `pending`. Both copies
    // share one result, so completing `pending` resumes this call.
    Completer<QList<FaceDetectionResult>> mine = *pending;
    QList<FaceDetectionResult> found = co_await mine.future();
    co_return found;
  });
  overlay.resize(640, 480);
  // The overlay itself is 4:3, so 16:9 is the value used until a frame arrives.
  EXPECT_DOUBLE_EQ(overlay.aspectRatio(), 16.0 / 9.0);
  clock.advance(Millis(600));
  EXPECT_EQ(asked, 0) << "no frame yet";

  frames.setValue(jpegOf(QSize(400, 300), Qt::blue));
  clock.advance(Millis(600));
  EXPECT_EQ(asked, 1);
  EXPECT_DOUBLE_EQ(overlay.aspectRatio(), 4.0 / 3.0);
  EXPECT_TRUE(overlay.busy());
  // Arrives during a recognition. It must be kept, since the tick after the work ends takes it.
  frames.setValue(jpegOf(QSize(200, 100), Qt::red));
  clock.advance(Millis(600));
  EXPECT_EQ(asked, 1) << "a tick while busy does nothing";
  pending->complete({face(0.1, 0.0, 0.3, 0.4, QString("Ada"), 0.866, true)});
  // Lets the waiting coroutine resume and the overlay take the faces before they are checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(overlay.busy());
  ASSERT_EQ(overlay.faces().size(), 1);
  clock.advance(Millis(600));
  EXPECT_EQ(asked, 2) << "the latest frame is taken next";
  pending->complete({});
  // Two more ticks with the overlay idle and no new frame: only the check for an already
  // recognised frame keeps the count at 2.
  clock.advance(Millis(600));
  clock.advance(Millis(600));
  EXPECT_EQ(asked, 2) << "the same frame is recognised once";
}

TEST_F(CameraFaces, OverlayLabelsAndTheirPlace) {
  const QString unknown = AppLocalizationScope::instance().current().text(tx::camerasFaceUnknown);
  // 86.6 is rounded to 87, and a confidence above 1 is capped at 100. A face without a match shows
  // no percentage.
  EXPECT_EQ(StreamFaceOverlay::labelText(face(0, 0, 1, 1, QString("Ada"), 0.866, true), unknown), "Ada 87%");
  EXPECT_EQ(StreamFaceOverlay::labelText(face(0, 0, 1, 1, QString("Ada"), 1.7, true), unknown), "Ada 100%");
  EXPECT_EQ(StreamFaceOverlay::labelText(face(0, 0, 1, 1, std::nullopt, 0.9, false), unknown), unknown);
  EXPECT_EQ(StreamFaceOverlay::labelText(face(0, 0, 1, 1, QString(""), 0.9, true), unknown), unknown + " 90%");
  const QSizeF canvas(400, 300);
  const QSizeF text(50, 14);
  // Left is 0.25 of 400, and the text's 50 by 14 grows to 60 by 20 with padding. Above a face at y
  // = 0 the label would start at -20, so it is moved to 0.
  EXPECT_EQ(StreamFaceOverlay::labelRect(face(0.25, 0.0, 0.5, 0.3, {}, 0, false), canvas, text),
            QRectF(100, 0, 60, 20))
      << "a face at the top has its label inside the canvas";
  // The face starts at 150, so the label of height 20 fits above it at 130.
  EXPECT_EQ(StreamFaceOverlay::labelRect(face(0.25, 0.5, 0.5, 0.8, {}, 0, false), canvas, text),
            QRectF(100, 130, 60, 20));
  // The canvas is lower than the label: 5 - 20 gives -15, and the top must still be 0.
  EXPECT_EQ(StreamFaceOverlay::labelRect(face(0, 0.5, 1, 1, {}, 0, false), QSizeF(100, 10), text).top(), 0);
}
