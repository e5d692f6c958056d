#include "platform/media/network_video_player.h"

#include "core/config/build_settings.h"
#include "platform/gst_run.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <memory>

namespace {

// The anchors of every HTTPS stream: the system's roots and the extra
// certificates, in one PEM file for GIO. Made once per process.
GTlsDatabase* streamTlsDatabase() {
  static GTlsDatabase* database = [] () -> GTlsDatabase* {
    static QTemporaryFile bundle(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                     .filePath(QStringLiteral("halvix-stream-roots-XXXXXX.pem")));
    if (!bundle.open()) return nullptr;
    QList<QSslCertificate> anchors = QSslConfiguration::systemCaCertificates();
    anchors += BuildSettings::instance().extraCaCertificates();
    for (const QSslCertificate& c : anchors) bundle.write(c.toPem());
    bundle.flush();
    GError* error = nullptr;
    GTlsDatabase* made = g_tls_file_database_new(QFile::encodeName(bundle.fileName()).constData(), &error);
    if (error) g_error_free(error);
    return made;
  }();
  return database;
}

struct PlayerWiring {
  GstElement* pipeline = nullptr;
  GstElement* decoder = nullptr;
  GstElement* convert = nullptr;
  GstStructure* headers = nullptr;
};

// Every HTTP source of the pipeline, also those a playlist's demuxer makes
// for its segments, checks strictly against the stream anchors and sends
// the player's headers.
void setUpHttpSource(GstElement* element, const GstStructure* headers) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "souphttpsrc") != 0) return;
  g_object_set(element, "ssl-strict", TRUE, nullptr);
  if (GTlsDatabase* db = streamTlsDatabase()) g_object_set(element, "tls-database", db, nullptr);
  if (headers) g_object_set(element, "extra-headers", headers, nullptr);
}

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  setUpHttpSource(element, static_cast<PlayerWiring*>(data)->headers);
}

bool isVideoPad(GstPad* pad) {
  // decodebin3 names its pads by stream type before their caps are known.
  gchar* padName = gst_pad_get_name(pad);
  const bool named = padName && g_str_has_prefix(padName, "video");
  g_free(padName);
  if (named) return true;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  bool video = false;
  if (caps && gst_caps_get_size(caps) > 0) {
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const gchar* name = gst_structure_get_name(s);
    const gchar* media = gst_structure_get_string(s, "media");
    video = g_str_has_prefix(name, "video/") || g_strcmp0(media, "video") == 0;
  }
  if (caps) gst_caps_unref(caps);
  return video;
}

// A pad nobody plays (audio of a muted tile, a second stream) ends in a fakesink.
void sinkAway(GstElement* pipeline, GstPad* pad) {
  GstElement* fake = gst_element_factory_make("fakesink", nullptr);
  if (!fake) return;
  g_object_set(fake, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), fake);
  gst_element_sync_state_with_parent(fake);
  GstPad* sinkPad = gst_element_get_static_pad(fake, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

void onSourcePad(GstElement*, GstPad* pad, gpointer data) {
  auto* w = static_cast<PlayerWiring*>(data);
  GstPad* sinkPad = gst_element_get_static_pad(w->decoder, "sink");
  if (isVideoPad(pad) && sinkPad && !gst_pad_is_linked(sinkPad) && gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK) {
    gst_object_unref(sinkPad);
    return;
  }
  if (sinkPad) gst_object_unref(sinkPad);
  sinkAway(w->pipeline, pad);
}

void onDecodedPad(GstElement*, GstPad* pad, gpointer data) {
  auto* w = static_cast<PlayerWiring*>(data);
  GstPad* sinkPad = gst_element_get_static_pad(w->convert, "sink");
  if (isVideoPad(pad) && !gst_pad_is_linked(sinkPad) && gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK) {
    gst_object_unref(sinkPad);
    return;
  }
  gst_object_unref(sinkPad);
  sinkAway(w->pipeline, pad);
}

void freeWiring(gpointer data) {
  auto* w = static_cast<PlayerWiring*>(data);
  if (w->headers) gst_structure_free(w->headers);
  delete w;
}

// The playlist demuxer whose segment sources can be given the stream
// anchors: the newer one fetches on its own client, which the player cannot
// point at the extra certificates.
void preferConfigurableDemuxer() {
  static const bool done = [] {
    if (GstPluginFeature* newer = GST_PLUGIN_FEATURE(gst_element_factory_find("hlsdemux2"))) {
      gst_plugin_feature_set_rank(newer, GST_RANK_NONE);
      gst_object_unref(newer);
    }
    return true;
  }();
  (void)done;
}

}  // namespace

NetworkVideoPlayer::NetworkVideoPlayer(QObject* parent) : VideoPipeline(parent) {}

NetworkVideoPlayer::~NetworkVideoPlayer() = default;

bool NetworkVideoPlayer::initialize(const QUrl& address, const QMap<QString, QString>& headers, QString* error) {
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != u"rtsp" && scheme != u"rtsps" && scheme != u"http" && scheme != u"https")) {
    if (error) *error = QStringLiteral("unsupported stream address");
    return false;
  }
  if (!GstRun::ready()) {
    if (error) *error = QStringLiteral("GStreamer is not available");
    return false;
  }
  m_address = address;
  m_headers = headers;
  preferConfigurableDemuxer();

  auto* w = new PlayerWiring;
  w->pipeline = gst_pipeline_new(nullptr);
  const bool rtsp = scheme.startsWith(u"rtsp");
  GstElement* source = gst_element_factory_make(rtsp ? "rtspsrc" : "souphttpsrc", nullptr);
  // decodebin3 of this GStreamer does not take a playlist from a plain
  // source (the legacy demuxer's pads go unlinked); decodebin does.
  w->decoder = gst_element_factory_make(rtsp ? "decodebin3" : "decodebin", nullptr);
  w->convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* scale = gst_element_factory_make("videoscale", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", "frames");
  if (!source || !w->decoder || !w->convert || !scale || !sink) {
    for (GstElement* e : {source, w->decoder, w->convert, scale, sink})
      if (e) gst_object_unref(e);
    gst_object_unref(w->pipeline);
    delete w;
    if (error) *error = QStringLiteral("a stream element is missing");
    return false;
  }
  g_object_set(sink, "sync", TRUE, "max-buffers", 1, "drop", TRUE, nullptr);
  if (rtsp) {
    QUrl bare = address;
    bare.setUserInfo(QString());
    g_object_set(source, "location", bare.toString(QUrl::FullyEncoded).toUtf8().constData(), "latency", 200, nullptr);
    // UDP first, TCP when UDP brings nothing.
    g_object_set(source, "protocols", 0x7 /* udp-mcast | udp | tcp */, nullptr);
    if (!address.userName().isEmpty())
      g_object_set(source, "user-id", address.userName().toUtf8().constData(), "user-pw",
                   address.password().toUtf8().constData(), nullptr);
  } else {
    g_object_set(source, "location", address.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr);
    if (!headers.isEmpty()) {
      w->headers = gst_structure_new_empty("extra-headers");
      for (auto it = headers.begin(); it != headers.end(); ++it) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, it.value().toUtf8().constData());
        gst_structure_set_value(w->headers, it.key().toUtf8().constData(), &value);
        g_value_unset(&value);
      }
    }
    setUpHttpSource(source, w->headers);
  }
  gst_bin_add_many(GST_BIN(w->pipeline), source, w->decoder, w->convert, scale, sink, nullptr);
  gst_element_link_many(w->convert, scale, sink, nullptr);
  if (rtsp)
    g_signal_connect(source, "pad-added", G_CALLBACK(onSourcePad), w);
  else
    gst_element_link(source, w->decoder);
  g_signal_connect(w->decoder, "pad-added", G_CALLBACK(onDecodedPad), w);
  g_signal_connect(w->pipeline, "deep-element-added", G_CALLBACK(onDeepElementAdded), w);
  // The wiring lives as long as the pipeline.
  g_object_set_data_full(G_OBJECT(w->pipeline), "halvix-wiring", w, freeWiring);
  return adopt(w->pipeline, error);
}

bool NetworkVideoPlayer::play(QString* error) {
  if (!isPlaying()) {
    if (error) *error = QStringLiteral("not initialised");
    return false;
  }
  if (!setPlaying()) {
    if (error) *error = QStringLiteral("the stream did not start");
    stop();
    return false;
  }
  return true;
}

void NetworkVideoPlayer::onEndOfStream() {
  if (m_loop) {
    rewind();
    return;
  }
  VideoPipeline::onEndOfStream();
}
