#include "platform/media/video_pipeline.h"

#include "platform/gst_run.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QMetaObject>
#include <QPointer>

#include <utility>

struct VideoPipeline::Native {
  GstElement* pipeline = nullptr;
  GstBus* bus = nullptr;
  GstElement* sink = nullptr;  // a reference of our own
};

struct VideoPipelineBus {
  // Runs on GStreamer's threads: only a queued call reaches the player, and
  // Qt drops it when the player is gone by then.
  static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* owner = static_cast<VideoPipeline*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("stream error");
        if (error) g_error_free(error);
        QMetaObject::invokeMethod(owner, [owner, text] { Q_EMIT owner->failed(text); }, Qt::QueuedConnection);
        break;
      }
      case GST_MESSAGE_EOS:
        QMetaObject::invokeMethod(owner, [owner] { Q_EMIT owner->endOfStream(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }
};

VideoPipeline::VideoPipeline(QObject* parent)
    : QObject(parent), m_renderer(std::make_unique<VideoRenderer>(QStringLiteral("video-pipeline"), QString())) {}

VideoPipeline::~VideoPipeline() {
  stop();
  m_renderer.reset();
}

bool VideoPipeline::startSource(const QString& source, QString* error) {
  if (!GstRun::ready()) {
    if (error) *error = QStringLiteral("GStreamer is not available");
    return false;
  }
  const QByteArray description =
      (source + QStringLiteral(" ! videoconvert ! videoscale ! appsink name=frames sync=false max-buffers=1 drop=true"))
          .toUtf8();
  GError* parseError = nullptr;
  GstElement* pipeline = gst_parse_launch(description.constData(), &parseError);
  if (parseError) {
    if (error) *error = QString::fromUtf8(parseError->message);
    g_error_free(parseError);
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  if (!adopt(pipeline, error)) return false;
  if (!setPlaying()) {
    if (error) *error = QStringLiteral("the capture did not start");
    stop();
    return false;
  }
  return true;
}

bool VideoPipeline::adopt(void* pipeline, QString* error) {
  stop();
  auto* element = static_cast<GstElement*>(pipeline);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(element), "frames");
  if (!sink) {
    if (error) *error = QStringLiteral("the pipeline has no frame sink");
    gst_object_unref(element);
    return false;
  }
  m_native = std::make_unique<Native>();
  m_native->pipeline = element;
  m_native->bus = gst_element_get_bus(element);
  gst_bus_set_sync_handler(m_native->bus, VideoPipelineBus::onMessage, this, nullptr);
  m_native->sink = sink;  // gst_bin_get_by_name gave us a reference
  m_renderer->attach(sink);
  return true;
}

bool VideoPipeline::setPlaying() {
  return m_native && gst_element_set_state(m_native->pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void VideoPipeline::stop() {
  if (!m_native) return;
  std::unique_ptr<Native> native = std::move(m_native);
  gst_element_set_state(native->pipeline, GST_STATE_NULL);
  gst_bus_set_sync_handler(native->bus, nullptr, nullptr, nullptr);
  gst_object_unref(native->bus);
  gst_object_unref(native->pipeline);
  // The sink keeps its last frame, and through it the frames' pool, for as
  // long as it lives: it goes now, with the renderer told first.
  m_renderer->detach();
  gst_object_unref(native->sink);
  // No frame comes until the next start: the buffers kept for them go.
  m_renderer->releaseSpareFrames();
}
