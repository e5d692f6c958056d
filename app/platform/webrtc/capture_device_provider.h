#pragma once

// Where call media comes from. A track is one microphone or camera opened for
// a call: a stable id, its kind, whether it is enabled (a disabled microphone
// sends silence, a disabled camera black frames) and `stop`, which releases
// the device. The peer connection builds the track's source into its own
// pipeline when the track is added.
//
// The device provider finds microphones (PulseAudio sources) and cameras
// (Video4Linux) through GStreamer's device monitor. With the setting
// "callCapture" = "test" the test provider stands in for the devices: a sine
// tone of its own frequency per microphone and a plain colour per camera, so
// calls run without a sound server or a camera.

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CameraStillBranch;

class WebRtcCaptureTrack : public QObject {
  Q_OBJECT
public:
  // `source`: a GStreamer bin description whose one unlinked pad gives raw
  // audio or video.
  WebRtcCaptureTrack(QString kind, QString label, QString source, QObject* parent = nullptr);

  QString id() const { return m_id; }
  QString kind() const { return m_kind; }
  QString label() const { return m_label; }
  QString sourceDescription() const { return m_source; }
  bool enabled() const { return m_enabled; }
  bool stopped() const { return m_stopped; }

  void setEnabled(bool enabled);
  void stop();
  // A microphone's noise suppression, echo cancellation and gain control
  // (on at first); nothing for a source without them.
  bool voiceProcessing() const { return m_voiceProcessing; }
  void setVoiceProcessing(bool on);
  // Something the track's source needs while the track is in use (the
  // shared capture its description reads); let go at `stop` and with the
  // track.
  void holdWhileOpen(std::shared_ptr<void> held) { m_held = std::move(held); }

signals:
  void enabledChanged(bool enabled);
  void stoppedChanged();
  void voiceProcessingChanged(bool on);

private:
  QString m_id;
  QString m_kind;
  QString m_label;
  QString m_source;
  bool m_enabled = true;
  bool m_stopped = false;
  bool m_voiceProcessing = true;
  std::shared_ptr<void> m_held;
};

struct CaptureDevice {
  QString id;
  QString label;
};

class CaptureDeviceProvider {
public:
  virtual ~CaptureDeviceProvider() = default;
  virtual QList<CaptureDevice> microphones() = 0;
  virtual QList<CaptureDevice> cameras() = 0;
  // Null for an unknown device. `size` and `fps` constrain the camera's caps.
  virtual std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString& deviceId) = 0;
  virtual std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& deviceId, QSize size, int fps) = 0;

  // The shared form. A webcam is opened once, by the first branch that asks
  // for it (at that branch's size and rate, from `openCamera`), and its
  // frames go through a tee to every branch; the last branch to go closes
  // it. So the webcam host, the background detection and the cameras screen
  // can use one device at once, which Video4Linux does not allow twice.
  // Branches of one device opened through different provider objects of the
  // same kind share the capture. Null for an unknown device.
  //
  // A track for a peer connection, scaled and paced to `size` and `fps`.
  std::unique_ptr<WebRtcCaptureTrack> openSharedCamera(const QString& deviceId, QSize size, int fps);
  // Still frames at the capture's size.
  std::unique_ptr<CameraStillBranch> openCameraStills(const QString& deviceId, QSize size);
  // Devices whose shared capture is open in this process.
  static int sharedCaptureCount();
};

// A camera of the test provider: a plain colour, or none for one that is
// listed but cannot be opened.
struct TestWebcam {
  QString id;
  QString label;
  std::optional<unsigned> argb;
};

// Microphones "tone-440", "tone-880" and "tone-660" (their frequency in Hz);
// cameras "red", "green" and "blue" unless others are given, and with the
// setting "callCapturePicture" naming a PNG file, first, "picture", which
// shows that file.
class TestCaptureProvider final : public CaptureDeviceProvider {
public:
  TestCaptureProvider();
  explicit TestCaptureProvider(QList<TestWebcam> cameras);
  QList<CaptureDevice> microphones() override;
  QList<CaptureDevice> cameras() override;
  std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString& deviceId) override;
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& deviceId, QSize size, int fps) override;

private:
  QList<TestWebcam> m_cameras;
};

// The system's microphones and cameras. Ids are the devices' own names (the
// PulseAudio source, the /dev/video node); a device that is not there (or a
// machine without a sound server or camera) gives empty lists and null
// tracks. A microphone passes webrtcdsp (echo cancelled against what the
// process's audio output plays, noise suppressed, gain controlled); a camera
// is decoded and scaled to the size and rate asked for.
class DeviceCaptureProvider final : public CaptureDeviceProvider {
public:
  QList<CaptureDevice> microphones() override;
  QList<CaptureDevice> cameras() override;
  std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString& deviceId) override;
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& deviceId, QSize size, int fps) override;

  // The GStreamer descriptions the tracks carry.
  static QString microphoneSource(const QString& device, bool echoCancel);
  static QString cameraSource(const QString& device, QSize size, int fps);
};

namespace CaptureDeviceProviders {
// The test provider with the setting "callCapture" = "test", else the
// device provider.
std::unique_ptr<CaptureDeviceProvider> create();
}  // namespace CaptureDeviceProviders
