// The voice recorder's platform recorder on GStreamer: source, conversion
// to 16-bit mono at the clip's rate, WAV, file. The pipeline runs on
// GStreamer's threads; the UI thread only starts it, and waits for its end
// of stream on a worker thread.

#include "core/services/voice/voice_recorder_service.h"
#include "platform/gstreamer_init.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

#ifdef HALVIX_HAVE_GSTREAMER
#include <gst/gst.h>
#endif

namespace {

#ifdef HALVIX_HAVE_GSTREAMER

bool gstreamerReady() { return GstreamerInit::ready(); }

// Ends `pipeline` after its end of stream (or an error, or a time limit) and frees it.
void finish(GstElement* pipeline, GstClockTime limit) {
  if (limit > 0) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

class GstreamerRecorder final : public AudioRecorder {
public:
  explicit GstreamerRecorder(QString source) : m_source(std::move(source)) {}
  ~GstreamerRecorder() override {
    if (m_pipeline) finish(std::exchange(m_pipeline, nullptr), 0);
  }

  QCoro::Task<bool> hasPermission() override {
    if (!gstreamerReady()) co_return false;
    if (!m_source.isEmpty()) co_return true;
    QFuture<bool> found = QtConcurrent::run([] {
      GstDeviceMonitor* monitor = gst_device_monitor_new();
      gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
      bool any = false;
      if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        any = devices != nullptr;
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
      }
      gst_object_unref(monitor);
      return any;
    });
    const bool any = co_await found;
    co_return any;
  }

  QCoro::Task<> start(QString path, VoiceRecordingSettings settings) override {
    if (!gstreamerReady()) throw std::runtime_error("GStreamer is not available");
    if (m_pipeline) throw std::runtime_error("already recording");
    const QString source = m_source.isEmpty() ? QStringLiteral("autoaudiosrc") : m_source;
    const QByteArray line = QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=%2,channels=%3"
                                           " ! wavenc ! filesink name=clip")
                                .arg(source)
                                .arg(settings.sampleRate)
                                .arg(settings.channels)
                                .toUtf8();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.constData(), &error);
    if (error) {
      g_error_free(error);
      if (pipeline) gst_object_unref(pipeline);
      throw std::runtime_error("the recording pipeline could not be built");
    }
    // The location is a property, never part of the launch line.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "clip");
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(sink);
    QFuture<bool> started = QtConcurrent::run([pipeline] {
      if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
      GstState state = GST_STATE_NULL;
      return gst_element_get_state(pipeline, &state, nullptr, 3 * GST_SECOND) != GST_STATE_CHANGE_FAILURE &&
             state == GST_STATE_PLAYING;
    });
    const bool playing = co_await started;
    if (!playing) {
      finish(pipeline, 0);
      throw std::runtime_error("the recording did not start");
    }
    m_pipeline = pipeline;
    m_path = path;
  }

  QCoro::Task<std::optional<QString>> stop() override {
    GstElement* pipeline = std::exchange(m_pipeline, nullptr);
    if (!pipeline) co_return std::nullopt;
    gst_element_send_event(pipeline, gst_event_new_eos());
    // The WAV header gets its sizes at the end of stream.
    QFuture<void> done = QtConcurrent::run([pipeline] { finish(pipeline, 3 * GST_SECOND); });
    co_await done;
    co_return m_path;
  }

private:
  QString m_source;
  GstElement* m_pipeline = nullptr;
  QString m_path;
};

#else

class GstreamerRecorder final : public AudioRecorder {
public:
  explicit GstreamerRecorder(QString) {}
  QCoro::Task<bool> hasPermission() override { co_return false; }
  QCoro::Task<> start(QString, VoiceRecordingSettings) override {
    throw std::runtime_error("built without GStreamer");
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

#endif

}  // namespace

std::unique_ptr<AudioRecorder> createGstreamerRecorder(QString sourceDescription) {
  return std::make_unique<GstreamerRecorder>(std::move(sourceDescription));
}
