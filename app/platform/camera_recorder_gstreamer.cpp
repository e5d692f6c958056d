// The camera on GStreamer. While open, a preview pipeline hands 640 × 480
// frames to the UI thread; a recording replaces it with one pipeline that
// tees the picture into the preview and into H.264, adds the microphone as
// AAC, and writes MP4. The pipelines run on GStreamer's threads; the UI
// thread starts them, waits for them on a worker, and receives the frames
// through queued calls.

#include "platform/camera_recorder.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>

#ifdef HALVIX_HAVE_GSTREAMER
#include "platform/gst_run.h"
#include "core/runtime/background_pool.h"

#include <gst/app/gstappsink.h>
#endif

namespace {

// pictureLine() forces this frame size through its caps, and relayFrame() relies on it when it
// reads the raw buffer.
constexpr int presetWidth = 640;
constexpr int presetHeight = 480;

#ifdef HALVIX_HAVE_GSTREAMER

// Lives with the preview sink: hands frames to the UI thread while the
// controller's preview still exists.
struct FrameRelay {
  // Weak, so that neither the sink nor a queued frame keeps the notifier alive once its controller
  // is gone.
  std::weak_ptr<ValueNotifier<QImage>> preview;
};

GstFlowReturn relayFrame(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // BGRx takes 4 bytes a pixel, so a full frame is 640 × 480 × 4 = 1,228,800 bytes. A smaller
    // buffer is skipped instead of being read past its end.
    if (map.size >= gsize(presetWidth) * presetHeight * 4) {
      // The QImage only wraps the mapped memory, so the deep copy must be made before the buffer
      // is unmapped below.
      const QImage frame =
          QImage(map.data, presetWidth, presetHeight, presetWidth * 4, QImage::Format_RGB32).copy();
      // Copied out of the relay, because the sink may delete the relay before the queued call
      // runs.
      const std::weak_ptr<ValueNotifier<QImage>> preview = static_cast<FrameRelay*>(data)->preview;
      // Runs on the application object's thread. The notifier is locked only there, so a frame
      // that arrives after the controller was destroyed is dropped.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [preview, frame] {
        if (const auto target = preview.lock()) target->setValue(frame);
      }, Qt::QueuedConnection);
    }
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The first installed H.264 encoder in order of preference, as launch line text. It is empty when
// neither is there, which startVideoRecording() turns into an error.
QString videoEncoder() {
  if (GstRun::hasElement("x264enc")) return QStringLiteral("x264enc tune=zerolatency speed-preset=ultrafast");
  if (GstRun::hasElement("openh264enc")) return QStringLiteral("openh264enc");
  return {};
}

QString audioEncoder() {
  if (GstRun::hasElement("voaacenc")) return QStringLiteral("voaacenc bitrate=128000");
  if (GstRun::hasElement("avenc_aac")) return QStringLiteral("avenc_aac bitrate=128000");
  return {};
}

class GstreamerCamera final : public CameraController {
public:
  GstreamerCamera(QString videoSource, QString audioSource, bool withAudio)
      : m_videoSource(std::move(videoSource)), m_audioSource(std::move(audioSource)), m_withAudio(withAudio) {}
  ~GstreamerCamera() override {
    // A destructor cannot await, so the pipeline is finished on the calling thread here; release()
    // does the same on a worker.
    if (m_pipeline) GstRun::finish(std::exchange(m_pipeline, nullptr), 0);
  }

  QCoro::Task<> initialize() override {
    if (m_initialized) co_return;
    if (!GstRun::ready()) throw std::runtime_error("GStreamer is not available");
    // The flag is set only after run() succeeds, so a throw leaves the camera closed and
    // initialize() can be called again.
    co_await run(pictureLine() + previewBranch(), QString());
    m_initialized = true;
  }
  bool isInitialized() const override { return m_initialized; }
  QSize previewSize() const override { return m_initialized ? QSize(presetWidth, presetHeight) : QSize(); }
  ValueNotifier<QImage>& preview() override { return *m_preview; }

  QCoro::Task<> startVideoRecording(QString path) override {
    if (!m_initialized) throw std::runtime_error("the camera is not open");
    if (m_recording) throw std::runtime_error("already recording");
    // Encoders and muxer are checked before the preview is taken down, so a missing one leaves the
    // preview running.
    const QString video = videoEncoder();
    const QString audio = audioEncoder();
    if (video.isEmpty() || !GstRun::hasElement("mp4mux")) throw std::runtime_error("no H.264 encoder or MP4 muxer");
    if (m_withAudio && audio.isEmpty()) throw std::runtime_error("no AAC encoder");
    // Each branch of the tee has its own queue and thus its own thread; without them one branch
    // could block the other while the pipeline starts.
    QString line = pictureLine() + QStringLiteral(" ! tee name=t t. ! queue") + previewBranch() +
                   QStringLiteral(" t. ! queue ! videoconvert ! %1 ! h264parse ! queue ! mux.").arg(video);
    if (m_withAudio) {
      const QString source = m_audioSource.isEmpty() ? QStringLiteral("autoaudiosrc") : m_audioSource;
      // The encoder gets 44.1 kHz stereo whatever the microphone delivers; audioconvert and
      // audioresample bridge the difference.
      line += QStringLiteral(" %1 ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=2 ! %2 ! queue ! mux.")
                  .arg(source, audio);
    }
    line += QStringLiteral(" mp4mux name=mux ! filesink name=take");
    // The preview pipeline makes way for the recording one.
    if (m_pipeline) {
      // The member is cleared before the wait, so release() or the destructor cannot finish the
      // same pipeline a second time.
      GstElement* preview = std::exchange(m_pipeline, nullptr);
      QFuture<void> closed = QtConcurrent::run(&backgroundPool(), [preview] { GstRun::finish(preview, 0); });
      co_await closed;
    }
    co_await run(line, path);
    m_recording = true;
    m_path = path;
  }

  QCoro::Task<QString> stopVideoRecording() override {
    if (!m_recording) throw std::runtime_error("not recording");
    // Cleared before the first wait, so a second stop in the meantime throws instead of ending the
    // take twice.
    m_recording = false;
    GstElement* pipeline = std::exchange(m_pipeline, nullptr);
    if (pipeline) {
      // MP4 writes its index at the end of stream.
      gst_element_send_event(pipeline, gst_event_new_eos());
      // The end-of-stream event has to pass the queues and encoders before mp4mux can complete the
      // file, so this finish is given 5 seconds where the others pass 0.
      QFuture<void> done = QtConcurrent::run(&backgroundPool(), [pipeline] { GstRun::finish(pipeline, 5 * GST_SECOND); });
      co_await done;
    }
    // With m_recording already false, another start could overwrite m_path during the wait below;
    // the local copy keeps this take's path.
    const QString path = m_path;
    // Back to the preview for the next take.
    try {
      co_await run(pictureLine() + previewBranch(), QString());
    } catch (...) {
      // The take is finished; a preview that cannot resume closes the camera, which the next start reports.
      m_initialized = false;
    }
    co_return path;
  }

  // The flags fall first, so starting or stopping a recording is refused while the pipeline
  // closes. A second release finds no pipeline and has nothing to wait for.
  QCoro::Task<> release() override {
    m_initialized = false;
    m_recording = false;
    if (GstElement* pipeline = std::exchange(m_pipeline, nullptr)) {
      QFuture<void> closed = QtConcurrent::run(&backgroundPool(), [pipeline] { GstRun::finish(pipeline, 0); });
      co_await closed;
    }
  }

private:
  QString pictureLine() const {
    const QString source = m_videoSource.isEmpty() ? QStringLiteral("autovideosrc") : m_videoSource;
    return QStringLiteral("%1 ! videoconvert ! videoscale ! video/x-raw,width=%2,height=%3")
        .arg(source)
        .arg(presetWidth)
        .arg(presetHeight);
  }
  static QString previewBranch() {
    // One buffer with drop=true keeps just the newest frame when the reader falls behind, and
    // sync=false passes frames on without waiting for the clock. BGRx is the layout relayFrame()
    // expects.
    return QStringLiteral(" ! videoconvert ! video/x-raw,format=BGRx ! appsink name=preview max-buffers=1 drop=true sync=false");
  }

  // Builds `line`, points its file sink at `path` (a property, never part of
  // the line), connects the preview and plays it.
  QCoro::Task<> run(QString line, QString path) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.toUtf8().constData(), &error);
    // gst_parse_launch can return a pipeline together with an error, so any error counts as
    // failure and both objects are released.
    if (error) {
      g_error_free(error);
      if (pipeline) gst_object_unref(pipeline);
      throw std::runtime_error("the camera pipeline could not be built");
    }
    // An empty path means a preview line, which has no element named "take".
    if (!path.isEmpty()) {
      GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "take");
      g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
      gst_object_unref(sink);
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "preview");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = relayFrame;
    // The sink owns the relay and deletes it through the destroy callback. The callbacks are set
    // before the pipeline plays, so the first frame is relayed too.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new FrameRelay{m_preview},
                               [](gpointer data) { delete static_cast<FrameRelay*>(data); });
    // gst_bin_get_by_name returned a new reference, given back here; the pipeline keeps its own.
    gst_object_unref(sink);
    // The pipeline stays local until it plays. If it does not start it is finished here, and
    // m_pipeline never holds it.
    QFuture<bool> started = QtConcurrent::run(&backgroundPool(), [pipeline] { return GstRun::play(pipeline); });
    const bool playing = co_await started;
    if (!playing) {
      GstRun::finish(pipeline, 0);
      throw std::runtime_error("the camera did not start");
    }
    m_pipeline = pipeline;
  }

  QString m_videoSource;
  QString m_audioSource;
  bool m_withAudio;
  bool m_initialized = false;
  bool m_recording = false;
  QString m_path;
  // The running pipeline, preview or recording, owned by the controller. It is exchanged for null
  // before it is finished.
  GstElement* m_pipeline = nullptr;
  // Outlives the single pipelines, so the reference given by preview() stays valid when a
  // recording replaces the preview and back.
  std::shared_ptr<ValueNotifier<QImage>> m_preview = std::make_shared<ValueNotifier<QImage>>();
};

class GstreamerCameraFacility final : public CameraFacility {
public:
  GstreamerCameraFacility(QString videoSource, QString audioSource)
      : m_videoSource(std::move(videoSource)), m_audioSource(std::move(audioSource)) {}

  QCoro::Task<QList<CameraDescription>> cameras() override {
    if (!GstRun::ready()) co_return QList<CameraDescription>{};
    // A given source stands in for the device search. Its launch line serves as the id, but open()
    // uses m_videoSource and does not read the id.
    if (!m_videoSource.isEmpty()) co_return QList<CameraDescription>{{m_videoSource, QStringLiteral("Test source"), CameraLens::unknown}};
    // The search runs on a worker to keep the UI thread free, and the lambda captures nothing of
    // the facility.
    QFuture<QList<CameraDescription>> found = QtConcurrent::run(&backgroundPool(), [] {
      QList<CameraDescription> list;
      GstDeviceMonitor* monitor = gst_device_monitor_new();
      gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
      if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* d = devices; d; d = d->next) {
          GstDevice* device = GST_DEVICE(d->data);
          gchar* name = gst_device_get_display_name(device);
          QString path;
          if (GstStructure* props = gst_device_get_properties(device)) {
            // The string belongs to props, so it is copied before props is freed. A device without
            // this property gets an empty id, for which open() falls back to autovideosrc.
            if (const gchar* p = gst_structure_get_string(props, "device.path")) path = QString::fromUtf8(p);
            gst_structure_free(props);
          }
          list.append({path, QString::fromUtf8(name), CameraLens::unknown});
          g_free(name);
        }
        // The list holds a reference to each device, so the devices are released along with it.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
      }
      gst_object_unref(monitor);
      return list;
    });
    const QList<CameraDescription> list = co_await found;
    co_return list;
  }

  std::unique_ptr<CameraController> open(const CameraDescription& camera, CameraPreset, bool withAudio) override {
    QString source = m_videoSource;
    if (source.isEmpty() && !camera.id.isEmpty()) {
      // The device path goes in as a quoted property value.
      QString quoted = camera.id;
      // Backslashes are doubled first; the other order would also double those added before
      // quotes. For example, a\b"c becomes a\\b\"c.
      quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
      source = QStringLiteral("v4l2src device=\"%1\"").arg(quoted);
    }
    return std::make_unique<GstreamerCamera>(source, m_audioSource, withAudio);
  }

private:
  QString m_videoSource;
  QString m_audioSource;
};

#else

// Without GStreamer there are no cameras, and open() returns null, which callers must expect.
class GstreamerCameraFacility final : public CameraFacility {
public:
  GstreamerCameraFacility(QString, QString) {}
  QCoro::Task<QList<CameraDescription>> cameras() override { co_return QList<CameraDescription>{}; }
  std::unique_ptr<CameraController> open(const CameraDescription&, CameraPreset, bool) override { return nullptr; }
};

#endif

}  // namespace

// Both builds define the facility under the same name and constructor, so this function serves
// either.
std::unique_ptr<CameraFacility> createGstreamerCameraFacility(QString videoSource, QString audioSource) {
  return std::make_unique<GstreamerCameraFacility>(std::move(videoSource), std::move(audioSource));
}
