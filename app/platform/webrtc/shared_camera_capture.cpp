// The shared capture of a webcam: one pipeline per device, "<the device's
// source> ! tee", and one branch per user hung on the tee while the
// pipeline plays. A track's branch ends in an intervideosink whose channel
// the track's own source (intervideosrc) reads inside the peer
// connection's pipeline; a still branch ends in an appsink that a
// VideoRenderer reads. Branches go through an idle probe on their tee pad,
// so a buffer on its way is never cut in half.

#include "platform/gstreamer_init.h"
#include "platform/webrtc/camera_still_branch.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"

#include <gst/gst.h>

#include <QHash>
#include <QMetaObject>
#include <QUuid>

#include <functional>

#include <typeinfo>
#include <utility>

namespace {

struct SharedCameraCapture {
  QString key;
  QString label;
  GstElement* pipeline = nullptr;
  GstElement* tee = nullptr;

  ~SharedCameraCapture();
};

QHash<QString, std::weak_ptr<SharedCameraCapture>>& sharedCaptures() {
  static QHash<QString, std::weak_ptr<SharedCameraCapture>> captures;
  return captures;
}

SharedCameraCapture::~SharedCameraCapture() {
  auto& captures = sharedCaptures();
  auto at = captures.find(key);
  if (at != captures.end() && at->expired()) captures.erase(at);
  if (tee) gst_object_unref(tee);
  if (pipeline) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
}

std::shared_ptr<SharedCameraCapture> openShared(CaptureDeviceProvider& provider, const QString& deviceId, QSize size,
                                                int fps) {
  if (deviceId.isEmpty() || !GstreamerInit::ready()) return nullptr;
  const QString key = QString::fromLatin1(typeid(provider).name()) + u'|' + deviceId;
  auto& captures = sharedCaptures();
  if (auto live = captures.value(key).lock()) return live;
  std::unique_ptr<WebRtcCaptureTrack> device = provider.openCamera(deviceId, size, fps);
  if (!device) return nullptr;
  const QString description =
      device->sourceDescription() + QStringLiteral(" ! tee name=shared-tee allow-not-linked=true");
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  if (error) g_error_free(error);
  if (!pipeline) return nullptr;
  auto capture = std::make_shared<SharedCameraCapture>();
  capture->key = key;
  capture->label = device->label();
  capture->pipeline = pipeline;
  capture->tee = gst_bin_get_by_name(GST_BIN(pipeline), "shared-tee");
  if (!capture->tee) return nullptr;
  // Nobody reads the capture's bus: its messages are dropped rather than
  // kept for as long as the webcam is open.
  if (GstBus* bus = gst_element_get_bus(pipeline)) {
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  captures.insert(key, capture);
  return capture;
}

// One branch on a capture's tee; it leaves the tee when it goes.
struct SharedCameraBranch {
  std::shared_ptr<SharedCameraCapture> capture;
  GstElement* bin = nullptr;
  GstPad* teePad = nullptr;
  // Runs once the branch's elements have stopped (on a streaming thread
  // when other branches go on).
  std::function<void()> stopped;

  ~SharedCameraBranch();
};

struct BranchRemoval {
  GstElement* pipeline;
  GstElement* tee;
  GstElement* bin;
  std::function<void()> stopped;
};

GstPadProbeReturn removeIdleBranch(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  auto* removal = static_cast<BranchRemoval*>(data);
  if (!removal->bin) return GST_PAD_PROBE_REMOVE;
  if (GstPad* sink = gst_element_get_static_pad(removal->bin, "sink")) {
    gst_pad_unlink(pad, sink);
    gst_object_unref(sink);
  }
  gst_element_set_state(removal->bin, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(removal->pipeline), removal->bin);
  gst_element_release_request_pad(removal->tee, pad);
  gst_object_unref(removal->bin);
  removal->bin = nullptr;
  if (auto stopped = std::exchange(removal->stopped, {})) stopped();
  return GST_PAD_PROBE_REMOVE;
}

void freeRemoval(gpointer data) {
  auto* removal = static_cast<BranchRemoval*>(data);
  if (removal->bin) gst_object_unref(removal->bin);
  gst_object_unref(removal->tee);
  gst_object_unref(removal->pipeline);
  // Never removed: the pipeline stopped first, and the branch with it.
  if (removal->stopped) removal->stopped();
  delete removal;
}

SharedCameraBranch::~SharedCameraBranch() {
  if (capture && bin && teePad && capture.use_count() > 1) {
    // Others still read the device: only this branch goes.
    auto* removal = new BranchRemoval{GST_ELEMENT(gst_object_ref(capture->pipeline)),
                                      GST_ELEMENT(gst_object_ref(capture->tee)), GST_ELEMENT(gst_object_ref(bin)),
                                      std::exchange(stopped, {})};
    gst_pad_add_probe(teePad, GST_PAD_PROBE_TYPE_IDLE, removeIdleBranch, removal, freeRemoval);
  }
  if (teePad) gst_object_unref(teePad);
  if (bin) gst_object_unref(bin);
  capture.reset();  // the last branch closes the webcam, and stops with it
  if (stopped) stopped();
}

std::shared_ptr<SharedCameraBranch> addBranch(std::shared_ptr<SharedCameraCapture> capture, const QString& description,
                                              const std::function<void(GstElement*)>& beforeStart = {}) {
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
  if (error) g_error_free(error);
  if (!bin) return nullptr;
  auto branch = std::make_shared<SharedCameraBranch>();
  branch->capture = std::move(capture);
  branch->bin = GST_ELEMENT(gst_object_ref(bin));
  gst_bin_add(GST_BIN(branch->capture->pipeline), bin);
  if (beforeStart) beforeStart(bin);
  // The branch plays before it is linked: a buffer the tee pushes into a
  // branch still starting would come back as flushing.
  gst_element_sync_state_with_parent(bin);
  branch->teePad = gst_element_request_pad_simple(branch->capture->tee, "src_%u");
  GstPad* sink = gst_element_get_static_pad(bin, "sink");
  const bool linked = branch->teePad && sink && gst_pad_link(branch->teePad, sink) == GST_PAD_LINK_OK;
  if (sink) gst_object_unref(sink);
  if (!linked) {
    if (branch->teePad) {
      gst_element_release_request_pad(branch->capture->tee, branch->teePad);
      gst_object_unref(branch->teePad);
      branch->teePad = nullptr;
    }
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(branch->capture->pipeline), bin);
    return nullptr;
  }
  return branch;
}

}  // namespace

std::unique_ptr<WebRtcCaptureTrack> CaptureDeviceProvider::openSharedCamera(const QString& deviceId, QSize size, int fps) {
  if (!size.isValid()) size = QSize(640, 480);
  if (fps <= 0) fps = 30;
  std::shared_ptr<SharedCameraCapture> capture = openShared(*this, deviceId, size, fps);
  if (!capture) return nullptr;
  const QString channel = QStringLiteral("halvix-camera-") + QUuid::createUuid().toString(QUuid::Id128);
  auto branch = addBranch(capture,
                          QStringLiteral("queue leaky=downstream max-size-buffers=2 ! intervideosink channel=%1 sync=false")
                              .arg(channel));
  if (!branch) return nullptr;
  auto track = std::make_unique<WebRtcCaptureTrack>(
      QStringLiteral("video"), capture->label,
      QStringLiteral("intervideosrc channel=%1 ! videoconvert ! videoscale ! videorate ! "
                     "capsfilter caps=\"video/x-raw,width=%2,height=%3,framerate=%4/1\"")
          .arg(channel)
          .arg(size.width())
          .arg(size.height())
          .arg(fps));
  track->holdWhileOpen(std::move(branch));
  return track;
}

std::unique_ptr<CameraStillBranch> CaptureDeviceProvider::openCameraStills(const QString& deviceId, QSize size) {
  std::shared_ptr<SharedCameraCapture> capture = openShared(*this, deviceId, size, 0);
  if (!capture) return nullptr;
  auto* renderer = new VideoRenderer(QUuid::createUuid().toString(QUuid::WithoutBraces), deviceId);
  // A few frames a second are plenty for stills; the rest are dropped
  // before they are converted.
  auto branch = addBranch(capture,
                          QStringLiteral("queue leaky=downstream max-size-buffers=1 ! "
                                         "videorate drop-only=true max-rate=5 ! videoconvertscale ! "
                                         "appsink name=still max-buffers=1 drop=true sync=false"),
                          [renderer](GstElement* bin) {
                            if (GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "still")) {
                              renderer->attach(sink);
                              gst_object_unref(sink);  // the bin keeps it while the branch lives
                            }
                          });
  if (!branch) {
    delete renderer;
    return nullptr;
  }
  // The appsink may be inside a delivery until its branch has stopped: the
  // renderer goes after that, on its own thread.
  branch->stopped = [renderer] {
    QMetaObject::invokeMethod(renderer, [renderer] { delete renderer; }, Qt::QueuedConnection);
  };
  return std::unique_ptr<CameraStillBranch>(new CameraStillBranch(deviceId, capture->label, std::move(branch), renderer));
}

int CaptureDeviceProvider::sharedCaptureCount() {
  int open = 0;
  for (const auto& capture : std::as_const(sharedCaptures()))
    if (!capture.expired()) ++open;
  return open;
}

CameraStillBranch::CameraStillBranch(QString deviceId, QString label, std::shared_ptr<void> branch,
                                     VideoRenderer* renderer)
    : m_deviceId(std::move(deviceId)), m_label(std::move(label)), m_branch(std::move(branch)), m_renderer(renderer) {
  connect(m_renderer, &VideoRenderer::frame, this, [this](const QImage& image) {
    m_latest = image;
    ++m_frames;
    emit frame(image);
  });
}

CameraStillBranch::~CameraStillBranch() {
  // No frame reaches this branch once it is gone; the renderer itself goes
  // once the appsink has stopped.
  m_renderer->dispose();
  m_renderer->disconnect(this);
  m_latest = QImage();
  m_branch.reset();
}
