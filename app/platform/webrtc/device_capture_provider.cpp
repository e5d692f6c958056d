#include "core/config/build_settings.h"
#include "platform/gstreamer_init.h"
#include "platform/webrtc/audio_output_mixer.h"
#include "platform/webrtc/capture_device_provider.h"

#include <gst/gst.h>

#include <QList>
#include <QSize>
#include <QString>

#include <memory>

namespace {

struct FoundDevice {
  QString device;  // the element's "device" property
  QString label;
};

// The devices of one class the monitor finds whose element is `factory`
// (others, such as ALSA's or PipeWire's, are left out: the descriptions
// below are built for these two).
QList<FoundDevice> devices(const char* classes, const char* factory) {
  QList<FoundDevice> out;
  if (!GstreamerInit::ready()) return out;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, classes, nullptr);
  GList* found = gst_device_monitor_get_devices(monitor);
  for (GList* at = found; at; at = at->next) {
    auto* device = GST_DEVICE(at->data);
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element) continue;
    GstElementFactory* made = gst_element_get_factory(element);
    gchar* name = nullptr;
    if (made && g_strcmp0(GST_OBJECT_NAME(made), factory) == 0 &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device"))
      g_object_get(element, "device", &name, nullptr);
    if (name && *name) {
      gchar* label = gst_device_get_display_name(device);
      out.append({QString::fromUtf8(name), QString::fromUtf8(label ? label : name)});
      g_free(label);
    }
    g_free(name);
    gst_object_unref(element);
  }
  g_list_free_full(found, gst_object_unref);
  gst_object_unref(monitor);
  return out;
}

QList<CaptureDevice> listed(const QList<FoundDevice>& found) {
  QList<CaptureDevice> out;
  for (const auto& device : found) out.append({device.device, device.label});
  return out;
}

// A quoted value for a GStreamer description.
QString quoted(QString value) {
  value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + value + QLatin1Char('"');
}

}  // namespace

QString DeviceCaptureProvider::microphoneSource(const QString& device, bool echoCancel) {
  // webrtcdsp takes 16-bit samples in 10 ms buffers at 48 kHz.
  return QStringLiteral("pulsesrc device=%1 ! audioconvert ! audioresample ! "
                        "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                        "webrtcdsp name=dsp echo-cancel=%2 probe=%3 noise-suppression=true gain-control=true")
      .arg(quoted(device), echoCancel ? QStringLiteral("true") : QStringLiteral("false"),
           AudioOutputMixer::echoProbeName());
}

QString DeviceCaptureProvider::cameraSource(const QString& device, QSize size, int fps) {
  if (!size.isValid()) size = QSize(640, 480);
  if (fps <= 0) fps = 30;
  // Cameras give raw frames or JPEG at sizes of their own: decoded, then
  // scaled and paced to what the call asked for.
  // (Caps end a description only as a capsfilter.)
  return QStringLiteral("v4l2src device=%1 ! decodebin ! videoconvert ! videoscale ! videorate ! "
                        "capsfilter caps=\"video/x-raw,width=%2,height=%3,framerate=%4/1\"")
      .arg(quoted(device))
      .arg(size.width())
      .arg(size.height())
      .arg(fps);
}

QList<CaptureDevice> DeviceCaptureProvider::microphones() { return listed(devices("Audio/Source", "pulsesrc")); }

QList<CaptureDevice> DeviceCaptureProvider::cameras() { return listed(devices("Video/Source", "v4l2src")); }

std::unique_ptr<WebRtcCaptureTrack> DeviceCaptureProvider::openMicrophone(const QString& deviceId) {
  for (const auto& device : devices("Audio/Source", "pulsesrc")) {
    if (device.device != deviceId) continue;
    // The echo canceller needs the output's probe; without an output there
    // is no echo to cancel.
    const bool echoCancel = AudioOutputMixer::shared() != nullptr;
    return std::make_unique<WebRtcCaptureTrack>(QStringLiteral("audio"), device.label,
                                                microphoneSource(device.device, echoCancel));
  }
  return nullptr;
}

std::unique_ptr<WebRtcCaptureTrack> DeviceCaptureProvider::openCamera(const QString& deviceId, QSize size, int fps) {
  for (const auto& device : devices("Video/Source", "v4l2src")) {
    if (device.device != deviceId) continue;
    return std::make_unique<WebRtcCaptureTrack>(QStringLiteral("video"), device.label,
                                                cameraSource(device.device, size, fps));
  }
  return nullptr;
}

std::unique_ptr<CaptureDeviceProvider> CaptureDeviceProviders::create() {
  if (BuildSettings::instance().string(QStringLiteral("callCapture")) == QLatin1String("test"))
    return std::make_unique<TestCaptureProvider>();
  return std::make_unique<DeviceCaptureProvider>();
}
