#include "platform/gstreamer_init.h"

#include "core/config/app_paths.h"
#include "platform/webrtc/webrtc_ice_urls.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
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

// The plugins the app makes elements of by name, and those that decodebin,
// the automatic sources and sinks and the device monitors may choose for what
// the app plays, records and lists: every decoder, sound server and camera
// stack a machine may have for that, as each has its own. Left to itself
// GStreamer reads the features of every installed plugin into memory when it
// starts, a few megabytes for the two hundred and more of a desktop.
constexpr std::array kPlugins = {
    // Elements and bins the pipelines name.
    "coreelements", "app", "playback", "typefindfunctions", "videoconvertscale", "videoconvert", "videoscale",
    "videorate", "videofilter", "videotestsrc", "audioconvert", "audioresample", "audiomixer", "audiotestsrc",
    "volume", "level", "spectrum", "wavparse", "wavenc", "inter", "multipart", "jpeg", "isomp4", "ximagesrc",
    "espeak", "pocketsphinx", "png", "imagefreeze",
    // Calls.
    "webrtc", "nice", "dtls", "srtp", "sctp", "rtp", "rtpmanager", "webrtcdsp", "dtmf", "vpx", "opus",
    // Network cameras: their sources and what their streams are carried in.
    "rtsp", "udp", "soup", "hls", "adaptivedemux2", "dash", "mpegtsdemux", "matroska", "flv", "id3demux",
    "videoparsersbad", "audioparsers",
    // Decoders and encoders, by machine.
    "openh264", "x264", "libav", "voaacenc", "faad", "fdkaac", "mpg123", "de265", "va", "vaapi", "nvcodec",
    "v4l2codecs", "msdk", "qsv",
    // What the automatic sources and sinks and the device lists pick from.
    "autodetect", "pulseaudio", "alsa", "pipewire", "jack", "oss4", "ossaudio", "video4linux2", "libcamera",
    // The tracers GST_TRACERS names (the leak and latency checks).
    "coretracers",
};

#ifdef HALVIX_GST_PLUGIN_DIR
bool folderLinks(const QDir& folder, const QDir& system, const QStringList& files) {
  const QStringList present = folder.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  if (present != files) return false;
  for (const QString& file : files)
    if (QFileInfo(folder.filePath(file)).symLinkTarget() != system.filePath(file)) return false;
  return true;
}

// A folder of links to the installed plugins of the list, named after what
// it holds: a change of what is installed makes a new one, and a folder in
// place is never taken from a process reading it. Processes that start
// together each make one and the first to put it in place wins.
QString linkPlugins(const QDir& base, const QDir& system, const QStringList& files) {
  const QByteArray digest = QCryptographicHash::hash(files.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1);
  const QString path = base.filePath(QStringLiteral("plugins-") + QString::fromLatin1(digest.toHex().left(12)));
  if (folderLinks(QDir(path), system, files)) return path;
  const QString made = path + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
  QDir(made).removeRecursively();
  if (!QDir().mkpath(made)) return {};
  for (const QString& file : files) QFile::link(system.filePath(file), QDir(made).filePath(file));
  if (!QDir().rename(made, path)) QDir(made).removeRecursively();
  return folderLinks(QDir(path), system, files) ? path : QString();
}
#endif

// GStreamer scans a folder of the app's plugins into a registry of its own,
// unless whoever started the app chose the plugin folders. Without the
// folder (a build that does not know where plugins are installed, a cache
// that cannot be written) every plugin is read, as GStreamer does. True when
// the environment now names them, for the start only: the programs the app
// starts (gst-launch among them) must find every plugin.
bool choosePlugins() {
#ifdef HALVIX_GST_PLUGIN_DIR
  if (qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH_1_0") || qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH"))
    return false;
  const QDir system(QStringLiteral(HALVIX_GST_PLUGIN_DIR));
  if (!system.exists()) return false;
  // A registry chosen for GStreamer stays that of every plugin; the app's
  // own lies beside it.
  QString chosen = qEnvironmentVariable("GST_REGISTRY_1_0");
  if (chosen.isEmpty()) chosen = qEnvironmentVariable("GST_REGISTRY");
  const QString cache = AppPaths::cacheDir();
  if (chosen.isEmpty() && cache.isEmpty()) return false;
  const QString base = chosen.isEmpty() ? QDir(cache).filePath(QStringLiteral("gstreamer")) : chosen + QStringLiteral(".app");
  QStringList files;
  for (const char* name : kPlugins) {
    const QString file = QStringLiteral("libgst%1.so").arg(QLatin1String(name));
    if (system.exists(file)) files << file;
  }
  files.sort();
  if (!QDir().mkpath(base)) return false;
  const QString folder = linkPlugins(QDir(base), system, files);
  if (folder.isEmpty()) return false;
  // GStreamer's own default also reads the user's plugin folder.
  const QString own = QDir(QString::fromUtf8(g_get_user_data_dir())).filePath(QStringLiteral("gstreamer-1.0/plugins"));
  qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", QFile::encodeName(folder + QLatin1Char(':') + own));
  qputenv("GST_REGISTRY_1_0", QFile::encodeName(QDir(base).filePath(QStringLiteral("registry.bin"))));
  return true;
#else
  return false;
#endif
}
#endif

}  // namespace

bool ready() {
#ifdef HALVIX_HAVE_GSTREAMER
  static const bool ready = [] {
    const QByteArray registry = qgetenv("GST_REGISTRY_1_0");
    const bool chosen = choosePlugins();
    const bool started = gst_init_check(nullptr, nullptr, nullptr);
    if (chosen) {
      qunsetenv("GST_PLUGIN_SYSTEM_PATH_1_0");
      if (registry.isNull()) qunsetenv("GST_REGISTRY_1_0");
      else qputenv("GST_REGISTRY_1_0", registry);
    }
    if (!started) return false;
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
