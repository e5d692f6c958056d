#pragma once

// An RTSP server on gst-rtsp-server for tests and benchmarks: serves "/cam"
// on a free loopback port from a gst-launch description (its payloader
// named "pay0"), optionally only to one user with basic authentication.
// Qt's event loop runs the default GLib context, so the server answers on
// it. The program links gstreamer-rtsp-server-1.0.

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/rtsp-server/rtsp-server.h>
#pragma pop_macro("signals")

class RtspTestServer {
public:
  explicit RtspTestServer(const char* launch, const char* user = nullptr, const char* password = nullptr) {
    m_server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(m_server, "127.0.0.1");
    gst_rtsp_server_set_service(m_server, "0");
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch);
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    if (user && password) {
      GstRTSPAuth* auth = gst_rtsp_auth_new();
      gchar* basic = gst_rtsp_auth_make_basic(user, password);
      GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, user, nullptr);
      gst_rtsp_auth_add_basic(auth, basic, token);
      g_free(basic);
      gst_rtsp_token_unref(token);
      gst_rtsp_server_set_auth(m_server, auth);
      g_object_unref(auth);
      gst_rtsp_media_factory_add_role(factory, user, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                      GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(m_server);
    gst_rtsp_mount_points_add_factory(mounts, "/cam", factory);
    g_object_unref(mounts);
    m_source = gst_rtsp_server_attach(m_server, nullptr);
  }
  ~RtspTestServer() {
    if (m_source) g_source_remove(m_source);
    g_object_unref(m_server);
  }
  RtspTestServer(const RtspTestServer&) = delete;
  RtspTestServer& operator=(const RtspTestServer&) = delete;

  int port() const { return gst_rtsp_server_get_bound_port(m_server); }

private:
  GstRTSPServer* m_server = nullptr;
  guint m_source = 0;
};
