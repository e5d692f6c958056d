// A network camera's stream on GStreamer: rtspsrc, or souphttpsrc (with the
// playlist's own sources for HLS), into a decoder and an appsink whose
// pictures go to the owner on its thread.

#include "modules/camera_media/camera_media_parts.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <utility>

namespace CameraMedia {

namespace {

struct PlayerWiring {
  GstElement* pipeline = nullptr;
  GstElement* decoder = nullptr;
  GstElement* convert = nullptr;
  GstStructure* headers = nullptr;
  GTlsDatabase* database = nullptr;  // a reference of the wiring's own
};

// Every HTTP source of the pipeline, also those a playlist's demuxer makes
// for its segments (on its own threads), checks strictly against the stream
// anchors and sends the player's headers.
void setUpHttpSource(GstElement* element, const PlayerWiring& w) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "souphttpsrc") != 0) return;
  g_object_set(element, "ssl-strict", TRUE, nullptr);
  if (w.database) g_object_set(element, "tls-database", w.database, nullptr);
  if (w.headers) g_object_set(element, "extra-headers", w.headers, nullptr);
}

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  setUpHttpSource(element, *static_cast<PlayerWiring*>(data));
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
  if (w->database) g_object_unref(w->database);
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

// H.264, the cameras' usual video, through OpenH264 where it takes the
// stream: FFmpeg's plugin, GStreamer's first choice, registers every codec
// FFmpeg knows and maps libavfilter with everything it links (speech
// voices, SVG, a GPU renderer) for as long as the process lives, about
// nine megabytes of the process's own memory the first time a tile plays.
// A stream OpenH264 cannot decode (4:2:2, 4:4:4, more than 8 bits) goes
// to FFmpeg as before: the caps choose. Process-wide, like the demuxer.
void preferLeanH264Decoder() {
  static const bool done = [] {
    GstPluginFeature* lean = GST_PLUGIN_FEATURE(gst_element_factory_find("openh264dec"));
    if (!lean) return true;
    guint above = GST_RANK_PRIMARY;
    if (GstPluginFeature* usual = GST_PLUGIN_FEATURE(gst_element_factory_find("avdec_h264"))) {
      above = std::max(above, gst_plugin_feature_get_rank(usual));
      gst_object_unref(usual);
    }
    if (gst_plugin_feature_get_rank(lean) <= above) gst_plugin_feature_set_rank(lean, above + 1);
    gst_object_unref(lean);
    return true;
  }();
  (void)done;
}

struct MappedFrame {
  GstSample* sample;
  GstVideoFrame frame;
};

void releaseFrame(void* data) {
  auto* mapped = static_cast<MappedFrame*>(data);
  gst_video_frame_unmap(&mapped->frame);
  gst_sample_unref(mapped->sample);
  delete mapped;
}

class NetworkStream final : public NetworkVideoSource::Source {
public:
  explicit NetworkStream(NetworkVideoSource::Events& events) : m_events(events) {}
  ~NetworkStream() override { release(); }

  bool build(const NetworkVideoSource::Options& options, QString* error);
  void setLooping(bool loop) override { m_loop = loop; }
  void setVolume(double volume) override { m_volume = volume; }
  bool play(QString* error) override;
  void release() override;

private:
  static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data);
  static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data);
  static GstFlowReturn onSample(GstAppSink* sink, gpointer data);
  bool hand(GstSample* sample);
  void deliver(const QImage& image);
  void onEndOfStream();

  NetworkVideoSource::Events& m_events;
  // What GStreamer's threads tell reaches the owner's thread through queued
  // calls on this, which Qt drops once it is gone; the pipeline is stopped
  // before that, so no thread still holds the stream then.
  QObject m_context;
  GstElement* m_pipeline = nullptr;  // null once released
  GstBus* m_bus = nullptr;
  GstElement* m_sink = nullptr;  // a reference of our own
  std::atomic<bool> m_pending{false};
  // The time stamp of the picture handed over from the preroll, which the
  // sink plays again as its first sample; none once that one has passed.
  std::atomic<GstClockTime> m_prerolled{GST_CLOCK_TIME_NONE};
  bool m_loop = false;
  double m_volume = 1.0;
};

bool NetworkStream::build(const NetworkVideoSource::Options& options, QString* error) {
  if (!gst_is_initialized()) {
    if (error) *error = QStringLiteral("GStreamer is not started");
    return false;
  }
  const QUrl& address = options.address;
  const QString scheme = address.scheme().toLower();
  if (scheme != u"rtsp" && scheme != u"rtsps" && scheme != u"http" && scheme != u"https") {
    if (error) *error = QStringLiteral("unsupported stream address");
    return false;
  }
  preferConfigurableDemuxer();
  preferLeanH264Decoder();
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
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
  gst_caps_unref(caps);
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
    w->database = static_cast<GTlsDatabase*>(streamTlsDatabase(options.extraCaCertificates));
    if (!options.headers.isEmpty()) {
      w->headers = gst_structure_new_empty("extra-headers");
      for (auto it = options.headers.begin(); it != options.headers.end(); ++it) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, it.value().toUtf8().constData());
        gst_structure_set_value(w->headers, it.key().toUtf8().constData(), &value);
        g_value_unset(&value);
      }
    }
    setUpHttpSource(source, *w);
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

  m_pipeline = w->pipeline;
  m_bus = gst_element_get_bus(m_pipeline);
  gst_bus_set_sync_handler(m_bus, &NetworkStream::onMessage, this, nullptr);
  m_sink = GST_ELEMENT(gst_object_ref(sink));
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &NetworkStream::onPreroll;
  callbacks.new_sample = &NetworkStream::onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, this, nullptr);
  return true;
}

bool NetworkStream::play(QString* error) {
  if (!m_pipeline) {
    if (error) *error = QStringLiteral("not initialised");
    return false;
  }
  if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (error) *error = QStringLiteral("the stream did not start");
    release();
    return false;
  }
  return true;
}

void NetworkStream::release() {
  if (!m_pipeline) return;
  GstElement* pipeline = std::exchange(m_pipeline, nullptr);
  // Waits for the streaming threads: none runs the callbacks below after it.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  GstAppSinkCallbacks none{};
  gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &none, nullptr, nullptr);
  gst_bus_set_sync_handler(m_bus, nullptr, nullptr, nullptr);
  gst_object_unref(std::exchange(m_bus, nullptr));
  gst_object_unref(std::exchange(m_sink, nullptr));
  gst_object_unref(pipeline);
}

// Runs on GStreamer's threads: only a queued call reaches the owner.
GstBusSyncReply NetworkStream::onMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* stream = static_cast<NetworkStream*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("stream error");
      if (error) g_error_free(error);
      QMetaObject::invokeMethod(
          &stream->m_context,
          [stream, text] {
            if (stream->m_pipeline) stream->m_events.onFailed(text);
          },
          Qt::QueuedConnection);
      break;
    }
    case GST_MESSAGE_EOS:
      QMetaObject::invokeMethod(&stream->m_context, [stream] { stream->onEndOfStream(); }, Qt::QueuedConnection);
      break;
    default:
      break;
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

// Runs on the appsink's streaming thread. The sink holds a live stream's
// first picture for the stream's latency (the RTSP jitter buffer's 200 ms)
// before it plays it; the picture is shown as soon as it is decoded, and the
// playing goes on at that latency from the next one.
GstFlowReturn NetworkStream::onPreroll(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_preroll(sink);
  if (!sample) return GST_FLOW_OK;
  auto* stream = static_cast<NetworkStream*>(data);
  const GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstClockTime stamp = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
  if (stream->hand(sample)) stream->m_prerolled = stamp;
  return GST_FLOW_OK;
}

// Runs on the appsink's streaming thread.
GstFlowReturn NetworkStream::onSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  auto* stream = static_cast<NetworkStream*>(data);
  // The preroll's picture, played: already shown.
  const GstClockTime shown = stream->m_prerolled.exchange(GST_CLOCK_TIME_NONE);
  const GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (shown != GST_CLOCK_TIME_NONE && buffer && GST_BUFFER_PTS(buffer) == shown) {
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  stream->hand(sample);
  return GST_FLOW_OK;
}

// Takes the sample. A frame the owner has not taken yet is dropped for the
// next one: false then, and for a sample that is not a BGRx picture.
bool NetworkStream::hand(GstSample* sample) {
  if (m_pending.exchange(true)) {
    gst_sample_unref(sample);
    return false;
  }
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  auto* mapped = new MappedFrame{sample, {}};
  if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
      GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx ||
      !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
    gst_sample_unref(sample);
    delete mapped;
    m_pending = false;
    return false;
  }
  // BGRx in memory is QImage's RGB32 on a little-endian machine. The image
  // wraps the decoded buffer and keeps it while it lives.
  const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)),
                     GST_VIDEO_FRAME_WIDTH(&mapped->frame), GST_VIDEO_FRAME_HEIGHT(&mapped->frame),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32, releaseFrame, mapped);
  QMetaObject::invokeMethod(&m_context, [this, image] { deliver(image); }, Qt::QueuedConnection);
  return true;
}

void NetworkStream::deliver(const QImage& image) {
  m_pending = false;
  if (m_pipeline) m_events.onFrame(image);
}

void NetworkStream::onEndOfStream() {
  if (!m_pipeline) return;
  if (m_loop) {
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    return;
  }
  m_events.onEnded();
}

}  // namespace

std::unique_ptr<NetworkVideoSource::Source> openNetworkStream(const NetworkVideoSource::Options& options,
                                                               NetworkVideoSource::Events& events, QString* error) {
  auto stream = std::make_unique<NetworkStream>(events);
  if (!stream->build(options, error)) return nullptr;
  return stream;
}

}  // namespace CameraMedia
