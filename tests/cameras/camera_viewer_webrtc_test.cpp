// The viewer page with the product's manager, over the test camera hub,
// watching a test webcam that this account's host publishes: the stream
// fills the body, the video toggle turns the track off and back on, and
// the audio toggle changes only its icon.

#include "support/fake_camera_stream_hub.h"
#include "support/test_world.h"

#include "core/services/cameras/local_camera_host_service.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QToolButton>

namespace {

// Averages only the middle half of the image in each direction, so the outer quarter at each edge
// has no weight. Every fourth pixel is enough: an 800x600 image gives 100 x 75 samples.
QColor viewerWebrtcMean(const QImage& image) {
  qint64 r = 0, g = 0, b = 0, n = 0;
  for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 4)
    for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 4) {
      const QRgb p = image.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
      ++n;
    }
  // An empty image yields no samples; the check avoids dividing by zero and returns an invalid
  // colour.
  return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

}  // namespace

// Host and viewer run in one process under the same user, u1. The host is a singleton that
// outlives each test, while the page, the hub and the capture provider belong to the fixture.
class CameraViewerWebrtc : public TestWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }
  void SetUp() override {
    TestWorld::SetUp();
    streams.setUserForToken("access-1", "u1");
    streams.serveRegistry();
    // The reply succeeds but names no ICE servers, so no STUN or TURN server comes from it.
    backend.on("GET", "/Call/ice-config",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"iceServers", QJsonArray{}}}}}));
  }
  void TearDown() override {
    // The page goes first because the host stops streaming once nobody watches. The wait then
    // keeps a running stream from reaching the next test through the singleton.
    page.reset();
    (void)driveUntil(clock, [] { return !LocalCameraHostService::instance().isHosting(); }, 5000);
  }
  bool startHost() {
    LocalCameraHostService& host = LocalCameraHostService::instance();
    // The capture hook is set before initialize, so the host opens coloured test pictures from the
    // start. It uses this fixture's provider.
    host.setCapture([this](CameraItem camera) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
      co_return colours.openCamera(camera.localDeviceId.value_or(QString()), QSize(320, 240), 30);
    });
    return runTask(host.initialize("pc-1", "Desk", "u1"), Millis(15000)) && host.isInitialized();
  }
  QColor bodyMean() { return viewerWebrtcMean(page->body()->grab().toImage()); }

  FakeCameraStreamHub streams{backend};
  TestCaptureProvider colours;
  std::unique_ptr<CameraViewerPage> page;
};

TEST_F(CameraViewerWebrtc, TheHostsStreamFillsTheBodyAndTheTogglesDoWhatTheySay) {
  signIn("u1");
  ASSERT_TRUE(startHost());
  const QString red = streams.cameraIdOf("pc-1", "red");
  ASSERT_FALSE(red.isEmpty());
  CameraViewerPorts ports;
  ports.ensureConnected = [] {};
  page = std::make_unique<CameraViewerPage>(QVariantMap{{"cameraId", red}, {"name", "Desk"}}, ports);
  page->resize(800, 600);
  page->show();
  // The mode alone is not enough: a frame must also have arrived, or the mean below would measure
  // a body without video.
  ASSERT_TRUE(driveUntil(
      clock, [&] { return page->body()->shown() == CameraViewerShown::webrtcVideo && !page->state().renderer().frame().isNull(); },
      30000, Millis(10)))
      << page->body()->shownText().toStdString();
  QColor mean = bodyMean();
  EXPECT_GT(mean.red(), 150);
  EXPECT_LT(mean.green(), 100);
  EXPECT_TRUE(page->body()->controls()->isVisible());

  page->body()->videoToggle()->click();
  EXPECT_EQ(page->body()->videoToggle()->property("iconName").toString(), "video-off");
  // Off means below 40 and on means above 150, so a half-changed picture counts as neither.
  ASSERT_TRUE(driveUntil(clock, [&] { return bodyMean().red() < 40; }, 15000, Millis(10)));
  page->body()->videoToggle()->click();
  ASSERT_TRUE(driveUntil(clock, [&] { return bodyMean().red() > 150; }, 15000, Millis(10)));

  // The starting state is read, not assumed: if audio was on, the icon must become mic-off,
  // otherwise mic.
  const bool audioBefore = page->state().manager().audioEnabled();
  page->body()->audioToggle()->click();
  EXPECT_NE(page->state().manager().audioEnabled(), audioBefore);
  EXPECT_EQ(page->body()->audioToggle()->property("iconName").toString(), audioBefore ? "mic-off" : "mic");
  EXPECT_EQ(page->body()->shown(), CameraViewerShown::webrtcVideo);
  EXPECT_TRUE(backend.requestsTo("/cameras/" + red + "/stream-url").isEmpty());

  // A page nobody can see lets the host's stream go, and asks for it again once it shows.
  LocalCameraHostService& host = LocalCameraHostService::instance();
  page->hide();
  ASSERT_TRUE(driveUntil(clock, [&] { return !host.isHosting(); }, 15000, Millis(10))) << "the host still streams";
  page->show();
  // Hosting, mode and colour are checked together, since the mode by itself does not prove that
  // new pictures arrive.
  ASSERT_TRUE(driveUntil(
      clock, [&] { return host.isHosting() && page->body()->shown() == CameraViewerShown::webrtcVideo && bodyMean().red() > 150; },
      30000, Millis(10)))
      << page->body()->shownText().toStdString();
}
