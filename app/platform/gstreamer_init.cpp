#include "platform/gstreamer_init.h"

#include "platform/webrtc/webrtc_ice_urls.h"

#include <QString>

#include <cstdio>
#include <utility>

#ifdef HALVIX_HAVE_GSTREAMER
#include <gst/gst.h>
#endif

namespace GstreamerInit {

namespace {

std::function<void(const QByteArray&)>& logSink() {
  static std::function<void(const QByteArray&)> sink;
  return sink;
}

#ifdef HALVIX_HAVE_GSTREAMER
// GStreamer calls this on its own threads; it only formats and writes.
void redactingLog(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                  gint line, GObject*, GstDebugMessage* message, gpointer) {
  if (level > gst_debug_category_get_threshold(category)) return;
  const gchar* text = gst_debug_message_get(message);
  const QString raw = QString::asprintf("%s %s %s:%d:%s: %s", gst_debug_level_get_name(level),
                                        gst_debug_category_get_name(category), file ? file : "", line,
                                        function ? function : "", text ? text : "");
  const QByteArray out = WebRtcIceUrls::redact(raw).toUtf8() + '\n';
  if (const auto& sink = logSink()) {
    sink(out);
    return;
  }
  std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
}

// GLib's messages, libnice's among them (G_MESSAGES_DEBUG), as GLib's own
// writer would print them, through the same redaction.
GLogWriterOutput redactingWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* domain = nullptr;
  for (gsize i = 0; i < count; ++i)
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  gchar* text = g_log_writer_format_fields(level, fields, count, FALSE);
  const QByteArray out = WebRtcIceUrls::redact(QString::fromUtf8(text)).toUtf8() + '\n';
  g_free(text);
  if (const auto& sink = logSink()) {
    sink(out);
    return G_LOG_WRITER_HANDLED;
  }
  std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
  return G_LOG_WRITER_HANDLED;
}
#endif

}  // namespace

bool ready() {
#ifdef HALVIX_HAVE_GSTREAMER
  static const bool ready = [] {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(redactingLog, nullptr, nullptr);
    g_log_set_writer_func(redactingWriter, nullptr, nullptr);
    return true;
  }();
  return ready;
#else
  return false;
#endif
}

void setLogSink(std::function<void(const QByteArray& line)> sink) { logSink() = std::move(sink); }

}  // namespace GstreamerInit
