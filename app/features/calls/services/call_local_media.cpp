/*
 * Opens the microphone and cameras for a call and owns their tracks in a single stream. ensure is
 * the usual way in: it reuses a stream that fits, or captures a new one and falls back to voice
 * when video fails. The other methods mute, add, switch or drop tracks of that stream. The first
 * video track is the one switchCamera changes, with added ones behind it. Track pointers handed
 * out are borrowed and end when their track is dropped or the stream is replaced or stopped.
 */
#include "features/calls/services/call_local_media.h"

#include "features/calls/services/call_manager_host.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QUuid>

#include <algorithm>

namespace {

// The size a camera is opened at: the ideal of the constraints, kept inside
// their bounds.
QSize cameraSize(const QVariantMap& constraints) {
  // The ideal of 640 within 320 to 1280 stays 640, while an ideal of 1920 would become 1280. A
  // side without a range gives the fallback, as both bounds default to the ideal. The minimum must
  // not exceed the maximum, or std::clamp is undefined.
  const auto side = [&](const char* key, int fallback) {
    const QVariantMap range = constraints.value(QLatin1String(key)).toMap();
    const int ideal = range.value(QStringLiteral("ideal"), fallback).toInt();
    return std::clamp(ideal, range.value(QStringLiteral("min"), ideal).toInt(),
                      range.value(QStringLiteral("max"), ideal).toInt());
  };
  return {side("width", 640), side("height", 480)};
}

constexpr int kCameraFps = 30;

// The wanted device, else the first there is.
QString pick(const QList<CaptureDevice>& devices, const QString& wanted) {
  // An empty or unplugged choice falls to the first device. An empty result means there is no
  // device at all, which callers check before opening.
  for (const CaptureDevice& d : devices)
    if (d.id == wanted) return d.id;
  return devices.isEmpty() ? QString() : devices.first().id;
}

QString newStreamId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void stopAll(CallLocalMedia::Stream& stream) {
  for (auto& t : stream.audio) t.track->stop();
  for (auto& t : stream.video) t.track->stop();
}

}  // namespace

QVariantMap CallLocalMedia::cameraConstraints() {
  return {{QStringLiteral("width"), QVariantMap{{"min", 320}, {"ideal", 640}, {"max", 1280}}},
          {QStringLiteral("height"), QVariantMap{{"min", 240}, {"ideal", 480}, {"max", 720}}}};
}

QVariantMap CallLocalMedia::mediaConstraints(bool video) {
  // capture does not read this map: it takes the camera size from cameraConstraints and turns
  // voice processing on at the track itself.
  return {{QStringLiteral("audio"), QVariantMap{{"echoCancellation", true}, {"noiseSuppression", true}}},
          {QStringLiteral("video"), video ? QVariant(cameraConstraints()) : QVariant(false)}};
}

CallLocalMedia::CallLocalMedia(CallManagerHost& host) : m_host(host) {}

CallLocalMedia::~CallLocalMedia() { stop(); }

QString CallLocalMedia::pickCamera() const { return pick(m_host.capture().cameras(), m_host.preferredCamera()); }

std::unique_ptr<WebRtcCaptureTrack> CallLocalMedia::openCamera(const QString& deviceId) {
  if (deviceId.isEmpty()) return nullptr;
  return m_host.capture().openCamera(deviceId, cameraSize(cameraConstraints()), kCameraFps);
}

std::unique_ptr<CallLocalMedia::Stream> CallLocalMedia::capture(bool video) {
  CaptureDeviceProvider& provider = m_host.capture();
  auto stream = std::make_unique<Stream>();
  stream->id = newStreamId();
  // The microphone comes first because no call goes without one. If it cannot be opened, this
  // throws before a camera is touched.
  const QString mic = pick(provider.microphones(), m_host.preferredMicrophone());
  std::unique_ptr<WebRtcCaptureTrack> audio = mic.isEmpty() ? nullptr : provider.openMicrophone(mic);
  if (!audio) throw CallMediaError("no microphone can be opened");
  audio->setVoiceProcessing(true);
  stream->audio.push_back({std::move(audio), mic});
  if (video) {
    const QString camera = pickCamera();
    std::unique_ptr<WebRtcCaptureTrack> track = openCamera(camera);
    if (!track) {
      // The microphone is already open here and is stopped before the throw, so a failed capture
      // leaves no device running.
      stopAll(*stream);
      throw CallMediaError("no camera can be opened");
    }
    stream->video.push_back({std::move(track), camera});
  }
  return stream;
}

void CallLocalMedia::replace(std::unique_ptr<Stream> stream, bool video) {
  // The new stream is in place before the old one is stopped. The old tracks are destroyed on
  // return, and the new stream starts unmuted.
  std::unique_ptr<Stream> previous = std::exchange(m_stream, std::move(stream));
  m_micMuted = false;
  m_cameraOff = !video;
  if (previous) stopAll(*previous);
}

bool CallLocalMedia::ensure(bool video) {
  // Reuse needs a microphone and exactly the wanted kind: a voice stream does not serve a video
  // call, nor a video stream a voice call.
  if (m_stream && !m_stream->audio.empty() && !m_stream->video.empty() == video) {
    for (auto& t : m_stream->video) t.track->setEnabled(true);
    // A reused stream keeps a muted microphone muted.
    for (auto& t : m_stream->audio) t.track->setEnabled(!m_micMuted);
    if (!m_stream->video.empty()) m_cameraOff = false;
    return video;
  }
  // The old devices are let go before new ones are opened, so the same camera or microphone is not
  // held twice.
  stop();
  try {
    replace(capture(video), video);
    return video;
  } catch (...) {
    // A voice call has nothing to fall back to, so its failure reaches the caller. A video call
    // whose microphone failed tries once more below and throws from there.
    if (!video) throw;
  }
  // A camera that cannot be opened makes it a voice call.
  replace(capture(false), false);
  m_cameraOff = true;
  return false;
}

void CallLocalMedia::stop() {
  if (!m_stream) return;
  stopAll(*m_stream);
  m_stream.reset();
}

void CallLocalMedia::setMicMuted(bool muted) {
  if (m_stream)
    for (auto& t : m_stream->audio) t.track->setEnabled(!muted);
  // Kept even without a stream, though replace clears it when a newly captured one comes in.
  m_micMuted = muted;
}

WebRtcCaptureTrack* CallLocalMedia::addCamera() {
  const QString camera = pickCamera();
  std::unique_ptr<WebRtcCaptureTrack> track = openCamera(camera);
  if (!track) return nullptr;
  // A stream made here holds no audio, so ensure will not reuse it and captures afresh.
  if (!m_stream) {
    m_stream = std::make_unique<Stream>();
    m_stream->id = newStreamId();
  }
  WebRtcCaptureTrack* added = track.get();
  m_stream->video.push_back({std::move(track), camera});
  return added;
}

void CallLocalMedia::dropCameras() {
  if (!m_stream) return;
  // The tracks leave the stream before they are stopped; the stream and its microphone remain.
  std::vector<Track> tracks = std::exchange(m_stream->video, {});
  for (auto& t : tracks) t.track->stop();
}

bool CallLocalMedia::switchCamera(const std::function<bool(WebRtcCaptureTrack*)>& replace) {
  if (!hasCamera()) return false;
  const QList<CaptureDevice> cameras = m_host.capture().cameras();
  const QString current = m_stream->video.front().deviceId;
  // If the current camera is no longer listed, -1 leads to index 0 below. With three cameras,
  // index 2 wraps to 0.
  qsizetype at = -1;
  for (qsizetype i = 0; i < cameras.size(); ++i)
    if (cameras[i].id == current) at = i;
  if (cameras.size() < 2) return false;
  const QString next = cameras[(at + 1) % cameras.size()].id;
  std::unique_ptr<WebRtcCaptureTrack> track = openCamera(next);
  if (!track) return false;
  // A camera switched while turned off stays off.
  track->setEnabled(!m_cameraOff);
  WebRtcCaptureTrack* replacement = track.get();
  // The new track takes the first place before `replace` is asked, so the stream already shows it
  // while the callback runs.
  Track old = std::exchange(m_stream->video.front(), Track{std::move(track), next});
  if (!replace(replacement)) {
    // The sender keeps sending what it had; the switch is undone.
    old.track.swap(m_stream->video.front().track);
    std::swap(old.deviceId, m_stream->video.front().deviceId);
  }
  // This stops whichever track lost: the old camera after a switch, or the new one after an undo.
  old.track->stop();
  return true;
}

WebRtcCaptureTrack* CallLocalMedia::addExtraCamera(const QString& deviceId, QSize size, int fps) {
  // Unlike addCamera, this makes no stream of its own. The track goes to the end, so the main
  // camera stays first.
  if (!m_stream) return nullptr;
  std::unique_ptr<WebRtcCaptureTrack> track = m_host.capture().openCamera(deviceId, size, fps);
  if (!track) return nullptr;
  WebRtcCaptureTrack* raw = track.get();
  m_stream->video.push_back({std::move(track), deviceId});
  return raw;
}

void CallLocalMedia::dropCamera(const QString& trackId) {
  if (!m_stream) return;
  for (auto it = m_stream->video.begin(); it != m_stream->video.end(); ++it) {
    if (it->track->id() != trackId) continue;
    // The track is moved out before the erase, which would otherwise destroy it unstopped. The
    // loop ends here because the erase invalidates its iterator.
    std::unique_ptr<WebRtcCaptureTrack> track = std::move(it->track);
    m_stream->video.erase(it);
    track->stop();
    return;
  }
}

void CallLocalMedia::setVoiceProcessing(bool on) {
  if (m_stream)
    if (WebRtcCaptureTrack* audio = m_stream->firstAudio()) audio->setVoiceProcessing(on);
}

// The result holds copied ids and enabled flags, so later mutes or switches show only in a new
// snapshot.
std::optional<CallMediaStream> CallLocalMedia::snapshot() const {
  if (!m_stream) return std::nullopt;
  CallMediaStream local;
  local.id = m_stream->id;
  for (const auto& t : m_stream->video) local.videoTracks.append({t.track->id(), t.track->enabled()});
  for (const auto& t : m_stream->audio) local.audioTracks.append({t.track->id(), t.track->enabled()});
  return local;
}
