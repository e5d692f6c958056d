// A network camera tile on an RTSP stream of a test server on
// gst-rtsp-server (motion JPEG over RTP, basic authentication), with the
// credentials in the stream address.

#include "cameras_world.h"

#include "core/services/cameras/camera_frame_service.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "platform/gstreamer_init.h"

#include "support/rtsp_test_server.h"

class CameraRtsp : public CamerasWorld {};

TEST_F(CameraRtsp, ATilePlaysAnAuthenticatedRtspStream) {
  ASSERT_TRUE(GstreamerInit::ready());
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
    const QString id = QString("cam-rtsp-%1").arg(c.plays);
    backend.on("GET", "/cameras/" + id + "/stream-url",
               okReply(QJsonObject{{"url", "rtsp://" + c.credentials + QString("127.0.0.1:%1/cam").arg(server.port())}}));
    QStringList unavailable;
    InlineCameraViewer tile(
        id, [&](const QString& cam, bool) { unavailable << cam; }, CameraFrameService::instance().notifierFor(id));
    tile.resize(320, 240);
    tile.show();
    if (c.plays) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !tile.shownImage().isNull(); }, 20000)) << unavailable.join(",").toStdString();
      const QImage shot = tile.grab().toImage();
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
