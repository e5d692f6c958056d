// A network camera tile on an RTSP stream of a test server on
// gst-rtsp-server (motion JPEG over RTP, basic authentication), with the
// credentials in the stream address; the camera media module that plays it
// loads with the first tile that plays, not with the signed-in dashboard.

#include "cameras_world.h"

#include "core/services/cameras/camera_frame_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "platform/gstreamer_init.h"

#include <QFile>

#include "support/rtsp_test_server.h"

// Plays a live RTSP stream in network camera tiles and watches which libraries the process has
// mapped. Both tests start a server, put its port into the stream-url reply, and then show a tile
// and wait for its image or its fallback. The second one depends on what ran before it, since a
// module that an earlier tile loaded may still be mapped.
class CameraRtsp : public CamerasWorld {};

TEST_F(CameraRtsp, ATilePlaysAnAuthenticatedRtspStream) {
  // GStreamer has to be initialized before the server can build its pipeline.
  ASSERT_TRUE(GstreamerInit::ready());
  // The server library looks for the payloader by the name pay0, and 26 is the fixed RTP payload
  // type of JPEG. The colour is the one checked below: red 0x20, green 0xc0, blue 0x40.
  RtspTestServer server(
      "( videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040 ! "
      "video/x-raw,format=I420,width=320,height=240,framerate=15/1 ! jpegenc ! rtpjpegpay name=pay0 pt=26 )",
      "viewer", "s3cret");
  ASSERT_GT(server.port(), 0);
  struct Case {
    const char* name;
    QString credentials;
    bool plays;
  };
  for (const Case& c : {Case{"right password", "viewer:s3cret@", true}, Case{"wrong password", "viewer:nope@", false}}) {
    SCOPED_TRACE(c.name);
    // The bool prints as a number, giving cam-rtsp-1 and cam-rtsp-0, so the two cases share
    // neither reply nor notifier.
    const QString id = QString("cam-rtsp-%1").arg(c.plays);
    backend.on("GET", "/cameras/" + id + "/stream-url",
               okReply(QJsonObject{{"url", "rtsp://" + c.credentials + QString("127.0.0.1:%1/cam").arg(server.port())}}));
    // Declared before the tile, whose callback refers to it, so it is destroyed after the tile.
    QStringList unavailable;
    InlineCameraViewer tile(
        id, [&](const QString& cam, bool) { unavailable << cam; }, CameraFrameService::instance().notifierFor(id));
    tile.resize(320, 240);
    tile.show();
    if (c.plays) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !tile.shownImage().isNull(); }, 20000)) << unavailable.join(",").toStdString();
      const QImage shot = tile.grab().toImage();
      // One pixel is enough for a plain colour. The margin of 30 covers JPEG and colour
      // conversion.
      const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
      EXPECT_NEAR(qRed(centre), 0x20, 30);
      EXPECT_NEAR(qGreen(centre), 0xc0, 30);
      EXPECT_NEAR(qBlue(centre), 0x40, 30);
      EXPECT_TRUE(unavailable.isEmpty());
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return tile.usesFrames(); }, 20000));
      EXPECT_EQ(unavailable, QStringList{id});
    }
  }
}

namespace {

bool cameraMediaMapped() {
  // Linux lists the files mapped into the process here. A map that cannot be read counts as not
  // mapped.
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/halvix_camera_media.so");
}

}  // namespace

// Run in a process of its own by the entry test_cameras/media_module_on_first_play.
TEST_F(CameraRtsp, TheMediaModuleLoadsWithTheFirstTileThatPlaysNotWithTheDashboard) {
  // In the dedicated process this skip is not taken, and a module that is already mapped fails the
  // assertion below instead.
  if (!qEnvironmentVariableIsSet("HALVIX_TEST_FRESH_PROCESS") && cameraMediaMapped())
    GTEST_SKIP() << "an earlier test of this process played a stream";
  ASSERT_FALSE(cameraMediaMapped());
  ASSERT_TRUE(GstreamerInit::ready());
  RtspTestServer server(
      "( videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040 ! "
      "video/x-raw,format=I420,width=320,height=240,framerate=15/1 ! jpegenc ! rtpjpegpay name=pay0 pt=26 )");
  ASSERT_GT(server.port(), 0);
  backend.on("GET", "/cameras", listReply({camera("c-porch", "Porch")}));
  backend.on("GET", "/cameras/c-porch/stream-url",
             okReply(QJsonObject{{"url", QString("rtsp://127.0.0.1:%1/cam").arg(server.port())}}));
  DashboardScreen::registerAsHomeTab();
  CamerasScreen::registerRoutes();
  {
    // The shell lives in a block of its own, so it is gone before the tab builders are cleared
    // below.
    DashboardShell shell("/dashboard");
    shell.resize(1280, 800);
    shell.show();
    // The condition is never true, so this runs for the full 1500 ms and gives the dashboard time
    // to load the module if it were going to.
    driveUntil(clock, [] { return false; }, 1500);
    ASSERT_NE(shell.findChild<QWidget*>("dashboard-screen"), nullptr);
    EXPECT_FALSE(cameraMediaMapped()) << "the signed-in dashboard";
    shell.selectRoute("/dashboard/cameras");
    InlineCameraViewer* tile = nullptr;
    ASSERT_TRUE(driveUntil(
        clock,
        [&] {
          // Looked up anew on each round, because the tile appears some time after the tab is
          // selected. An image on it proves that the stream plays.
          tile = shell.findChild<InlineCameraViewer*>();
          return tile && !tile->shownImage().isNull();
        },
        20000));
    EXPECT_TRUE(cameraMediaMapped());
  }
  DashboardShell::setTabBuilder("/dashboard", {});
  DashboardShell::setTabBuilder("/dashboard/cameras", {});
  AppRoutes::setScreenBuilder("CamerasScreen", {});
}
