#include "platform/webrtc/video_renderer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaObject>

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

struct VideoRendererSink {
  // Runs on the appsink's streaming thread. The connection stops its pipeline
  // before its renderers go, so `data` is alive here; the queued delivery is
  // dropped by Qt when the renderer is gone by then.
  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    auto* renderer = static_cast<VideoRenderer*>(data);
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

void VideoRenderer::applyCaps() {
  if (!m_sink) return;
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  if (m_target.isValid() && !m_target.isEmpty()) {
    gst_caps_set_simple(caps, "width", G_TYPE_INT, m_target.width(), "height", G_TYPE_INT, m_target.height(),
                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  }
  gst_app_sink_set_caps(GST_APP_SINK(m_sink), caps);
  gst_caps_unref(caps);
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
}

void VideoRenderer::deliver(const QImage& image) {
  m_pending = false;
  if (m_disposed) return;
  m_frameSize = image.size();
  ++m_frames;
  emit frame(image);
}
