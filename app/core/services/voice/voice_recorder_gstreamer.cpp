// The voice recorder's platform recorder on GStreamer: source, conversion
// to the take's rate and channels, the level meter, then WAV or AAC-LC in
// MP4, file. The pipeline runs on GStreamer's threads; the UI thread only
// starts it, waits for its end of stream on a worker thread, and hears the
// level through queued calls.

#include "core/services/voice/audio_level_stream.h"
#include "core/services/voice/voice_recorder_service.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

#ifdef HALVIX_HAVE_GSTREAMER
#include "platform/gst_run.h"
#include "core/runtime/background_pool.h"
#endif

namespace {

#ifdef HALVIX_HAVE_GSTREAMER

using GstRun::finish;

bool gstreamerReady() { return GstRun::ready(); }

// The loudest channel's RMS of a "level" message, in dBFS; none for other messages.
std::optional<double> levelOf(GstMessage* message) {
  // The level element posts its readings as element messages, a type other elements use too, so
  // the structure's name is checked as well.
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return std::nullopt;
  const GstStructure* s = gst_message_get_structure(message);
  if (!s || !gst_structure_has_name(s, "level")) return std::nullopt;
  const GValue* rms = gst_structure_get_value(s, "rms");
  if (!rms) return std::nullopt;
  // Stays empty when no channel holds a double. For two channels at -30 and -18 dBFS the result is
  // -18, the value nearest to zero.
  std::optional<double> loudest;
  if (GST_VALUE_HOLDS_LIST(rms) || GST_VALUE_HOLDS_ARRAY(rms)) {
    const guint n = GST_VALUE_HOLDS_LIST(rms) ? gst_value_list_get_size(rms) : gst_value_array_get_size(rms);
    for (guint i = 0; i < n; ++i) {
      const GValue* v = GST_VALUE_HOLDS_LIST(rms) ? gst_value_list_get_value(rms, i) : gst_value_array_get_value(rms, i);
      // Starting from minus infinity lets the first channel win whatever its value, even when
      // silence is reported as minus infinity.
      if (G_VALUE_HOLDS_DOUBLE(v)) loudest = std::max(loudest.value_or(-INFINITY), g_value_get_double(v));
    }
  } else {
    // The level element still posts the older value array.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (G_VALUE_TYPE(rms) == g_value_array_get_type()) {
      const GValueArray* array = static_cast<const GValueArray*>(g_value_get_boxed(rms));
      for (guint i = 0; array && i < array->n_values; ++i) {
        const GValue* v = g_value_array_get_nth(const_cast<GValueArray*>(array), i);
        if (G_VALUE_HOLDS_DOUBLE(v)) loudest = std::max(loudest.value_or(-INFINITY), g_value_get_double(v));
      }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  return loudest;
}

// Lives with the bus: hands level readings and failures from GStreamer's
// threads to the stream on the UI thread, while the stream still exists.
struct BusRelay {
  // Weak, so a relay that outlives the recorder neither keeps the stream alive nor reaches a
  // deleted one.
  std::weak_ptr<AudioLevelStream> stream;
};

// A sync handler runs on whichever thread posts the message, so it must not touch the stream
// directly. It queues a call to the application object, whose thread is the UI thread, and the
// stream is looked up only when that call runs. By then the recorder may be gone, and the reading
// is dropped.
GstBusSyncReply relayBusMessage(GstBus*, GstMessage* message, gpointer data) {
  const std::weak_ptr<AudioLevelStream> stream = static_cast<BusRelay*>(data)->stream;
  if (const std::optional<double> dbfs = levelOf(message)) {
    const double value = *dbfs;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [stream, value] {
      if (const auto target = stream.lock()) Q_EMIT target->level(value);
    }, Qt::QueuedConnection);
    return GST_BUS_DROP;
  }
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [stream] {
      if (const auto target = stream.lock()) Q_EMIT target->failed();
    }, Qt::QueuedConnection);
  }
  // Errors and end of stream stay on the bus for whoever waits there.
  return GST_BUS_PASS;
}

using GstRun::hasElement;

// The encoder and container of the take's form; empty when no AAC encoder is installed.
QString encoderOf(const VoiceRecordingSettings& settings) {
  // WAV needs no further lookup, so a missing AAC encoder matters only for compressed takes.
  if (settings.encoding == VoiceEncoding::wav) return QStringLiteral("wavenc");
  // A bit rate of 0, the default in VoiceRecordingSettings, becomes 128000.
  const int bitRate = settings.bitRate > 0 ? settings.bitRate : 128000;
  if (hasElement("voaacenc")) return QStringLiteral("voaacenc bitrate=%1 ! mp4mux").arg(bitRate);
  if (hasElement("avenc_aac")) return QStringLiteral("avenc_aac bitrate=%1 ! mp4mux").arg(bitRate);
  return {};
}

// Owns at most one playing pipeline. m_pipeline is set once playback has begun, and both stop and
// the destructor swap it for null before handing it to finish, so it is finished only once. Work
// that may block runs on the background pool and captures only what it needs, not the recorder.
class GstreamerRecorder final : public AudioRecorder {
public:
  explicit GstreamerRecorder(QString source) : m_source(std::move(source)) {}
  ~GstreamerRecorder() override {
    // Unlike stop, this sends no end of stream, so the take is left incomplete;
    // VoiceRecorderService deletes its clip after releasing the recorder.
    if (m_pipeline) finish(std::exchange(m_pipeline, nullptr), 0);
  }

  AudioLevelStream* levelStream() override { return m_levels.get(); }

  QCoro::Task<bool> hasPermission() override {
    if (!gstreamerReady()) co_return false;
    // A given source need not be a microphone, so no device is looked for.
    if (!m_source.isEmpty()) co_return true;
    // Listing devices can take a while, so it is kept off the UI thread. A monitor that does not
    // start counts as no microphone.
    QFuture<bool> found = QtConcurrent::run(&backgroundPool(), [] {
      GstDeviceMonitor* monitor = gst_device_monitor_new();
      gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
      bool any = false;
      if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        any = devices != nullptr;
        // The caller owns both the list and a reference to each device in it.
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
    const QString encoder = encoderOf(settings);
    if (encoder.isEmpty()) throw std::runtime_error("no AAC encoder is installed");
    // With the default settings and source this reads: autoaudiosrc, conversion to 16-bit samples
    // at 16000 Hz in one channel, level, wavenc, filesink. The interval is in nanoseconds, so 60
    // ms becomes 60000000. The level is measured before encoding, on the samples that go into the
    // take.
    const QByteArray line = QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=%2,channels=%3"
                                           " ! level interval=%4 post-messages=true ! %5 ! filesink name=clip")
                                .arg(source)
                                .arg(settings.sampleRate)
                                .arg(settings.channels)
                                .arg(quint64(levelInterval.count()) * GST_MSECOND)
                                .arg(encoder)
                                .toUtf8();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.constData(), &error);
    // The parser can report an error and still return a partly built pipeline, so both are
    // released.
    if (error) {
      g_error_free(error);
      if (pipeline) gst_object_unref(pipeline);
      throw std::runtime_error("the recording pipeline could not be built");
    }
    // The location is a property, never part of the launch line.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "clip");
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(sink);
    GstBus* bus = gst_element_get_bus(pipeline);
    // The bus owns the relay and deletes it through the last argument. The handler is set before
    // the pipeline plays, so the first readings and any start error are relayed too.
    gst_bus_set_sync_handler(bus, relayBusMessage, new BusRelay{m_levels},
                             [](gpointer data) { delete static_cast<BusRelay*>(data); });
    gst_object_unref(bus);
    QFuture<bool> started = QtConcurrent::run(&backgroundPool(), [pipeline] { return GstRun::play(pipeline); });
    const bool playing = co_await started;
    if (!playing) {
      finish(pipeline, 0);
      throw std::runtime_error("the recording did not start");
    }
    // Kept only once it plays, so a failed start leaves the recorder ready for another.
    m_pipeline = pipeline;
    m_path = path;
  }

  QCoro::Task<std::optional<QString>> stop() override {
    // Taken before the first wait, so a second stop meanwhile finds nothing and returns none.
    GstElement* pipeline = std::exchange(m_pipeline, nullptr);
    if (!pipeline) co_return std::nullopt;
    // The end of stream travels through the encoder to the file; MP4 needs it as well, since
    // mp4mux writes its index then.
    gst_element_send_event(pipeline, gst_event_new_eos());
    // The WAV header gets its sizes at the end of stream.
    QFuture<void> done = QtConcurrent::run(&backgroundPool(), [pipeline] { finish(pipeline, 3 * GST_SECOND); });
    co_await done;
    co_return QString(m_path);
  }

private:
  QString m_source;
  GstElement* m_pipeline = nullptr;
  QString m_path;
  // Made with the recorder and kept across takes, so listeners can connect before start and stay
  // connected.
  std::shared_ptr<AudioLevelStream> m_levels = std::make_shared<AudioLevelStream>();
};

#else

class GstreamerRecorder final : public AudioRecorder {
public:
  explicit GstreamerRecorder(QString) {}
  QCoro::Task<bool> hasPermission() override { co_return false; }
  QCoro::Task<> start(QString, VoiceRecordingSettings) override {
    throw std::runtime_error("built without GStreamer");
    // Never reached, but it makes this a coroutine, so the exception arrives when the task is
    // awaited.
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

#endif

}  // namespace

std::unique_ptr<AudioRecorder> createGstreamerRecorder(QString sourceDescription) {
  return std::make_unique<GstreamerRecorder>(std::move(sourceDescription));
}
