#include "platform/webrtc/video_renderer.h"

#include "platform/webrtc/gst_caps_size.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaObject>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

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

}  // namespace

// The capsfilter before a branch's colour conversion, and the sizes it is
// chosen from: the decoded frames' (read on the streaming thread) and the
// view's; and the shortest time between two frames that go on.
struct VideoRenderer::Shrink {
  GstElement* filter = nullptr;  // a reference of its own
  std::mutex lock;
  QSize input;
  QSize target;
  std::atomic<GstClockTime> interval{0};
  GstClockTime lastKept = GST_CLOCK_TIME_NONE;  // the streaming thread's

  ~Shrink() { gst_object_unref(filter); }

  // Scaled down before the conversion, up after it: the first scaler goes
  // to the smaller of the two sizes, the second takes the rest.
  void apply() {
    GstCaps* caps = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (input.isEmpty() || target.isEmpty()) {
        caps = gst_caps_new_empty_simple("video/x-raw");
      } else {
        const QSize smaller = target.width() <= input.width() && target.height() <= input.height() ? target : input;
        caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, smaller.width(), "height", G_TYPE_INT,
                                   smaller.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
      }
    }
    GstCaps* current = nullptr;
    g_object_get(filter, "caps", &current, nullptr);
    if (!current || !gst_caps_is_equal(current, caps)) g_object_set(filter, "caps", caps, nullptr);
    if (current) gst_caps_unref(current);
    gst_caps_unref(caps);
  }

  // A caps event on its way into the scaler before the filter: the decoded
  // frames' size, before the scaler negotiates for them.
  static GstPadProbeReturn watchInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const std::optional<QSize> size = capsEventSize(info);
    if (!size) return GST_PAD_PROBE_OK;
    auto* shrink = static_cast<std::shared_ptr<Shrink>*>(data)->get();
    {
      std::lock_guard<std::mutex> hold(shrink->lock);
      shrink->input = *size;
    }
    shrink->apply();
    return GST_PAD_PROBE_OK;
  }

  // A frame on its way into the scaler: dropped when it comes too soon
  // after the last one kept. A frame up to a quarter of the interval early
  // still counts, so a 30 fps source held to 15 keeps every other frame.
  static GstPadProbeReturn pace(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* shrink = static_cast<std::shared_ptr<Shrink>*>(data)->get();
    const GstClockTime interval = shrink->interval.load(std::memory_order_relaxed);
    if (interval == 0) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime at = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(at)) return GST_PAD_PROBE_OK;
    const GstClockTime last = shrink->lastKept;
    if (GST_CLOCK_TIME_IS_VALID(last) && at >= last && at < last + interval - interval / 4) return GST_PAD_PROBE_DROP;
    shrink->lastKept = at;
    return GST_PAD_PROBE_OK;
  }

  static void release(gpointer data) { delete static_cast<std::shared_ptr<Shrink>*>(data); }
};

struct VideoRendererSink {
  // Runs on the appsink's streaming thread. The connection stops its pipeline
  // before its renderers go, so `data` is alive here; the queued delivery is
  // dropped by Qt when the renderer is gone by then.
  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    auto* renderer = static_cast<VideoRenderer*>(data);
    renderer->m_arrived.fetch_add(1, std::memory_order_relaxed);
    if (renderer->m_pending.exchange(true)) {
      gst_sample_unref(sample);  // the UI thread has not taken the last one
      return GST_FLOW_OK;
    }
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    auto* mapped = new MappedFrame{sample, {}};
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx || !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
      gst_sample_unref(sample);
      delete mapped;
      renderer->m_pending = false;
      return GST_FLOW_OK;
    }
    // BGRx in memory is QImage's RGB32 on a little-endian machine.
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)),
                       GST_VIDEO_FRAME_WIDTH(&mapped->frame), GST_VIDEO_FRAME_HEIGHT(&mapped->frame),
                       GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32, releaseFrame,
                       mapped);
    QMetaObject::invokeMethod(
        renderer, [renderer, image] { renderer->deliver(image); }, Qt::QueuedConnection);
    return GST_FLOW_OK;
  }
};

VideoRenderer::VideoRenderer(QString id, QString sourceTrackId, QObject* parent)
    : QObject(parent), m_id(std::move(id)), m_source(std::move(sourceTrackId)) {}

VideoRenderer::~VideoRenderer() { dispose(); }

void VideoRenderer::attach(void* appsink) {
  // A connection that restarted hands the renderer its new branch's sink.
  if (m_sink && m_sink != appsink) {
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &none, nullptr, nullptr);
  }
  m_sink = appsink;
  m_shrink.reset();
  if (GstObject* bin = gst_object_get_parent(GST_OBJECT(appsink))) {
    const QByteArray name = QByteArray(GST_OBJECT_NAME(appsink)) + "-shrink";
    if (GstElement* filter = gst_bin_get_by_name(GST_BIN(bin), name.constData())) {
      m_shrink = std::make_shared<Shrink>();
      m_shrink->filter = filter;
      // The decoded size is read where the frames enter the scaler before
      // the filter (what leaves it is already of the filter's size).
      GstPad* sink = nullptr;
      if (GstPad* filterSink = gst_element_get_static_pad(filter, "sink")) {
        if (GstPad* scalerSrc = gst_pad_get_peer(filterSink)) {
          if (GstElement* scaler = gst_pad_get_parent_element(scalerSrc)) {
            sink = gst_element_get_static_pad(scaler, "sink");
            gst_object_unref(scaler);
          }
          gst_object_unref(scalerSrc);
        }
        gst_object_unref(filterSink);
      }
      if (sink) {
        // Frames that passed before the probe came: their size is the pad's.
        if (GstCaps* caps = gst_pad_get_current_caps(sink)) {
          const GstStructure* s = gst_caps_get_structure(caps, 0);
          int width = 0, height = 0;
          if (s && gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height))
            m_shrink->input = QSize(width, height);
          gst_caps_unref(caps);
        }
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Shrink::watchInput,
                          new std::shared_ptr<Shrink>(m_shrink), &Shrink::release);
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &Shrink::pace, new std::shared_ptr<Shrink>(m_shrink),
                          &Shrink::release);
        gst_object_unref(sink);
      }
    }
    gst_object_unref(bin);
  }
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &VideoRendererSink::onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, this, nullptr);
  applyCaps();
}

void VideoRenderer::setTargetSize(QSize size) {
  if (size == m_target) return;
  m_target = size;
  applyCaps();
}

void VideoRenderer::setMaxFrameRate(int fps) {
  fps = std::max(0, fps);
  if (fps == m_maxFps) return;
  m_maxFps = fps;
  if (m_shrink) m_shrink->interval.store(fps > 0 ? GST_SECOND / GstClockTime(fps) : 0, std::memory_order_relaxed);
}

void VideoRenderer::applyCaps() {
  if (!m_sink) return;
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  if (m_target.isValid() && !m_target.isEmpty()) {
    gst_caps_set_simple(caps, "width", G_TYPE_INT, m_target.width(), "height", G_TYPE_INT, m_target.height(),
                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  }
  gst_app_sink_set_caps(GST_APP_SINK(m_sink), caps);
  gst_caps_unref(caps);
  if (m_shrink) {
    {
      std::lock_guard<std::mutex> hold(m_shrink->lock);
      m_shrink->target = m_target;
    }
    m_shrink->apply();
    m_shrink->interval.store(m_maxFps > 0 ? GST_SECOND / GstClockTime(m_maxFps) : 0, std::memory_order_relaxed);
  }
  // videoscale upstream picks the new size on its next buffer.
  if (GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(m_sink), "sink")) {
    gst_pad_push_event(pad, gst_event_new_reconfigure());
    gst_object_unref(pad);
  }
}

void VideoRenderer::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  if (m_sink) {
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &none, nullptr, nullptr);
  }
  m_sink = nullptr;
  m_shrink.reset();
}

void VideoRenderer::deliver(const QImage& image) {
  m_pending = false;
  if (m_disposed) return;
  m_frameSize = image.size();
  ++m_frames;
  emit frame(image);
}
