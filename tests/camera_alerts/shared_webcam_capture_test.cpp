// One capture per webcam: branches of a device opened through different
// provider objects share it, a branch that goes leaves the others running,
// the last one closes the device, and the picture camera shows its file.

#include "support/test_world.h"

#include "platform/webrtc/camera_still_branch.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QImage>

namespace {

// The settings name face.png under dir, but nothing here writes it, so a test decides itself when
// the picture camera appears.
class SharedWebcamCaptureTest : public TestWorld {
protected:
  QJsonObject extraSettings() const override {
    return {{"callCapture", "test"}, {"callCapturePicture", dir.filePath("face.png")}};
  }
  // Counts from the moment of the call, so frames already received do not help: a new one has to
  // arrive within five seconds.
  static bool framesGrow(const CameraStillBranch& branch) {
    const auto before = branch.framesReceived();
    return QTest::qWaitFor([&] { return branch.framesReceived() > before; }, 5000);
  }
};

TEST_F(SharedWebcamCaptureTest, BranchesShareOneCaptureUntilTheLastGoes) {
  TestCaptureProvider host;
  TestCaptureProvider detector;
  // The track opens red first, so the still branches that ask for 640x480 below join a capture
  // already running at 1280x720.
  std::unique_ptr<WebRtcCaptureTrack> track = host.openSharedCamera("red", {1280, 720}, 30);
  ASSERT_TRUE(track);
  EXPECT_TRUE(track->sourceDescription().startsWith("intervideosrc ")) << track->sourceDescription().toStdString();
  std::unique_ptr<CameraStillBranch> first = detector.openCameraStills("red", {640, 480});
  std::unique_ptr<CameraStillBranch> second = detector.openCameraStills("red", {640, 480});
  std::unique_ptr<CameraStillBranch> blue = detector.openCameraStills("blue", {640, 480});
  ASSERT_TRUE(first && second && blue);
  // A camera that does not exist gives null and leaves no capture behind: the count below is one
  // for red with its three branches and one for blue.
  EXPECT_FALSE(detector.openCameraStills("no-such-camera", {640, 480}));
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 2);

  ASSERT_TRUE(framesGrow(*first));
  EXPECT_EQ(first->latestFrame().pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(first->latestFrame().size(), QSize(1280, 720)) << "at the size of the branch that opened the webcam";
  ASSERT_TRUE(framesGrow(*blue));
  EXPECT_EQ(blue->latestFrame().pixel(10, 10), qRgb(0, 0, 255));

  second.reset();
  EXPECT_TRUE(framesGrow(*first)) << "the other branches go on";
  // Stopping is enough to leave the capture, while the track object lives on. Red stays open
  // because first still holds it.
  track->stop();
  EXPECT_TRUE(framesGrow(*first));
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 2);
  first.reset();
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 1) << "the last branch closed the webcam";
  blue.reset();
  // The track left red when it stopped, so destroying it now must not change the count again.
  track.reset();
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 0);
}

TEST_F(SharedWebcamCaptureTest, ThePictureCameraShowsItsFile) {
  TestCaptureProvider capture;
  // The three are the colour cameras. The list is built anew at each call, so the same provider
  // finds the picture later.
  EXPECT_EQ(capture.cameras().size(), 3) << "listed only once its file is there";
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(qRgb(0, 128, 255));
  ASSERT_TRUE(picture.save(dir.filePath("face.png")));
  ASSERT_EQ(capture.cameras().size(), 4);
  EXPECT_EQ(capture.cameras().first().id, QString("picture")) << "the camera set up to be looked at comes first";
  std::unique_ptr<CameraStillBranch> stills = capture.openCameraStills("picture", {640, 480});
  ASSERT_TRUE(stills);
  ASSERT_TRUE(framesGrow(*stills));
  ASSERT_TRUE(framesGrow(*stills)) << "a still picture keeps giving frames";
  const QImage frame = stills->latestFrame();
  // The 320x240 picture comes out at the size asked for, which puts its centre at (320, 240).
  EXPECT_EQ(frame.size(), QSize(640, 480));
  const QRgb centre = frame.pixel(320, 240);
  // Each channel may be off by 8: green passes from 120 to 136.
  EXPECT_LE(qAbs(qRed(centre) - 0), 8);
  EXPECT_LE(qAbs(qGreen(centre) - 128), 8);
  EXPECT_LE(qAbs(qBlue(centre) - 255), 8);
}

}  // namespace
