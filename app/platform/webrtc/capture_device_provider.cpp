/*
 * Implements the capture track's state changes and a provider that stands in for real devices with
 * GStreamer test sources. Listing builds device ids from the tone table, the configured picture
 * and `m_cameras`; opening compares the requested id with those same ids and returns a track
 * carrying a pipeline description as text. No pipeline is built or started here, so a non-null
 * track does not prove that its source will run.
 */
#include "platform/webrtc/capture_device_provider.h"

#include "core/config/build_settings.h"

#include <QFileInfo>
#include <QUuid>

#include <utility>

WebRtcCaptureTrack::WebRtcCaptureTrack(QString kind, QString label, QString source, QObject* parent)
    : QObject(parent),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_kind(std::move(kind)),
      m_label(std::move(label)),
      m_source(std::move(source)) {}

void WebRtcCaptureTrack::setEnabled(bool enabled) {
  // Once stopped, a track's state is frozen: later calls neither change it nor emit, and neither
  // does setting the value it already has.
  if (m_enabled == enabled || m_stopped) return;
  m_enabled = enabled;
  emit enabledChanged(enabled);
}

void WebRtcCaptureTrack::setVoiceProcessing(bool on) {
  if (m_voiceProcessing == on || m_stopped) return;
  m_voiceProcessing = on;
  emit voiceProcessingChanged(on);
}

void WebRtcCaptureTrack::stop() {
  if (m_stopped) return;
  m_stopped = true;
  // Dropped before the signal, so a listener to `stoppedChanged` finds the track's hold already
  // gone. `m_stopped` is set earlier still, which makes a nested `stop` return at once.
  m_held.reset();
  emit stoppedChanged();
}

namespace {

struct TestCamera {
  const char* id;
  const char* label;
  unsigned argb;
};

constexpr TestCamera kTestCameras[] = {
    {"red", "Test camera (red)", 0xffff0000u},
    {"green", "Test camera (green)", 0xff00ff00u},
    {"blue", "Test camera (blue)", 0xff0000ffu},
};

constexpr int kTestTones[] = {440, 880, 660, 550};

constexpr auto kPictureCameraId = "picture";
constexpr auto kPictureCameraLabel = "Test camera (picture)";

// The picture camera's file; empty when the setting names no file.
QString testPictureFile() {
  // Read anew on every call, so the picture camera can appear or vanish between listing and
  // opening.
  const QString path = BuildSettings::instance().string(QStringLiteral("callCapturePicture"));
  return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString quotedPictureLocation(QString path) {
  // Backslashes go first; otherwise those added before quotes would be doubled too. For example,
  // a"b\c becomes "a\"b\\c".
  path.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + path + QLatin1Char('"');
}

}  // namespace

QList<CaptureDevice> TestCaptureProvider::microphones() {
  QList<CaptureDevice> out;
  for (int hz : kTestTones)
    out.append({QStringLiteral("tone-%1").arg(hz), QStringLiteral("Test microphone (%1 Hz)").arg(hz)});
  return out;
}

TestCaptureProvider::TestCaptureProvider() {
  for (const auto& camera : kTestCameras)
    m_cameras.append({QString::fromLatin1(camera.id), QString::fromLatin1(camera.label), camera.argb});
}

TestCaptureProvider::TestCaptureProvider(QList<TestWebcam> cameras) : m_cameras(std::move(cameras)) {}

QList<CaptureDevice> TestCaptureProvider::cameras() {
  QList<CaptureDevice> out;
  // The picture camera is the one set up to be looked at: it comes first,
  // where a page that takes the first camera finds it.
  if (!testPictureFile().isEmpty())
    out.append({QString::fromLatin1(kPictureCameraId), QString::fromLatin1(kPictureCameraLabel)});
  for (const TestWebcam& camera : m_cameras) out.append({camera.id, camera.label});
  return out;
}

std::unique_ptr<WebRtcCaptureTrack> TestCaptureProvider::openMicrophone(const QString& deviceId) {
  for (int hz : kTestTones) {
    // The id must be spelled exactly as `microphones` builds it, such as "tone-440"; change both
    // together.
    if (deviceId != QStringLiteral("tone-%1").arg(hz)) continue;
    return std::make_unique<WebRtcCaptureTrack>(
        QStringLiteral("audio"), QStringLiteral("Test microphone (%1 Hz)").arg(hz),
        QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(hz));
  }
  return nullptr;
}

std::unique_ptr<WebRtcCaptureTrack> TestCaptureProvider::openCamera(const QString& deviceId, QSize size, int fps) {
  // A default-constructed QSize has sides of -1, so it selects 640x480.
  if (!size.isValid()) size = QSize(640, 480);
  if (fps <= 0) fps = 30;
  if (deviceId == QLatin1String(kPictureCameraId)) {
    const QString file = testPictureFile();
    // The file may have gone since the camera was listed.
    if (file.isEmpty()) return nullptr;
    return std::make_unique<WebRtcCaptureTrack>(
        QStringLiteral("video"), QString::fromLatin1(kPictureCameraLabel),
        // Square pixels: the picture keeps its shape, bordered, as a webcam's would.
        QStringLiteral("filesrc location=%1 ! pngdec ! imagefreeze is-live=true ! videoconvert ! videoscale ! "
                       "videorate ! capsfilter caps=\"video/x-raw,width=%2,height=%3,framerate=%4/1,pixel-aspect-ratio=1/1\"")
            .arg(quotedPictureLocation(file))
            .arg(size.width())
            .arg(size.height())
            .arg(fps));
  }
  for (const TestWebcam& camera : m_cameras) {
    // Tests whether a colour is present, not its value: a camera without one is listed but ends in
    // null here.
    if (deviceId != camera.id || !camera.argb) continue;
    // The colour is written in decimal: blue, 0xff0000ff, becomes foreground-color=4278190335.
    return std::make_unique<WebRtcCaptureTrack>(
        QStringLiteral("video"), camera.label,
        QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=%1 ! "
                       "video/x-raw,width=%2,height=%3,framerate=%4/1")
            .arg(*camera.argb)
            .arg(size.width())
            .arg(size.height())
            .arg(fps));
  }
  return nullptr;
}
