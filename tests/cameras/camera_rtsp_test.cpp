// A network camera tile on an RTSP stream of a test server on
// gst-rtsp-server (motion JPEG over RTP, basic authentication), with the
// credentials in the stream address.

#include "cameras_world.h"

#include "core/services/cameras/camera_frame_service.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "platform/gstreamer_init.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/rtsp-server/rtsp-server.h>
#pragma pop_macro("signals")

namespace {

// Serves "/cam": a plain colour, only to "viewer" with "s3cret".
class TestRtspServer {
public:
  TestRtspServer() {
    m_server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(m_server, "127.0.0.1");
    gst_rtsp_server_set_service(m_server, "0");
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(
        factory,
        "( videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040 ! "
        "video/x-raw,format=I420,width=320,height=240,framerate=15/1 ! jpegenc ! rtpjpegpay name=pay0 pt=26 )");
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    GstRTSPAuth* auth = gst_rtsp_auth_new();
    gchar* basic = gst_rtsp_auth_make_basic("viewer", "s3cret");
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
    gst_rtsp_auth_add_basic(auth, basic, token);
    g_free(basic);
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(m_server, auth);
    g_object_unref(auth);
    gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(m_server);
    gst_rtsp_mount_points_add_factory(mounts, "/cam", factory);
    g_object_unref(mounts);
    // Qt's event loop runs the default GLib context, so the server answers on it.
    m_source = gst_rtsp_server_attach(m_server, nullptr);
  }
  ~TestRtspServer() {
    if (m_source) g_source_remove(m_source);
    g_object_unref(m_server);
  }
  int port() const { return gst_rtsp_server_get_bound_port(m_server); }

private:
  GstRTSPServer* m_server = nullptr;
  guint m_source = 0;
};

}  // namespace

class CameraRtsp : public CamerasWorld {};

TEST_F(CameraRtsp, ATilePlaysAnAuthenticatedRtspStream) {
  ASSERT_TRUE(GstreamerInit::ready());
  TestRtspServer server;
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
