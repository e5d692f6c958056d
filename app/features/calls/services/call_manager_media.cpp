// The call's own media: the microphone and camera opened for it, what the
// peer connection sends, and the in-call controls (mute, camera, camera
// switch, voice isolation, DTMF, silencing the far side, the audio route),
// with the views of the streams that the screens read.
// These are steps of the parts in call_media.h and call_streams.h.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager_internal.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QSize>
#include <QUuid>

#include <algorithm>

QVariantMap CallMedia::cameraConstraints() {
  return {{QStringLiteral("width"), QVariantMap{{"min", 320}, {"ideal", 640}, {"max", 1280}}},
          {QStringLiteral("height"), QVariantMap{{"min", 240}, {"ideal", 480}, {"max", 720}}}};
}

QVariantMap CallMedia::mediaConstraints(bool video) {
  return {{QStringLiteral("audio"), QVariantMap{{"echoCancellation", true}, {"noiseSuppression", true}}},
          {QStringLiteral("video"), video ? QVariant(cameraConstraints()) : QVariant(false)}};
}

namespace {

// The size a camera is opened at: the ideal of the constraints, kept inside
// their bounds.
QSize cameraSize(const QVariantMap& constraints) {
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
  for (const CaptureDevice& d : devices)
    if (d.id == wanted) return d.id;
  return devices.isEmpty() ? QString() : devices.first().id;
}

}  // namespace

std::unique_ptr<CallState::LocalStream> CallMedia::captureLocalStream(bool video) {
  CaptureDeviceProvider& provider = m_host->capture();
  auto stream = std::make_unique<LocalStream>();
  stream->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString mic = pick(provider.microphones(), m_host->preferredMicrophone());
  std::unique_ptr<WebRtcCaptureTrack> audio = mic.isEmpty() ? nullptr : provider.openMicrophone(mic);
  if (!audio) throw CallMediaError("no microphone can be opened");
  audio->setVoiceProcessing(true);
  stream->audio.push_back({std::move(audio), mic});
  if (video) {
    const QString camera = pick(provider.cameras(), m_host->preferredCamera());
    std::unique_ptr<WebRtcCaptureTrack> track =
        camera.isEmpty() ? nullptr : provider.openCamera(camera, cameraSize(cameraConstraints()), kCameraFps);
    if (!track) {
      stream->stopAll();
      throw CallMediaError("no camera can be opened");
    }
    stream->video.push_back({std::move(track), camera});
  }
  return stream;
}

QCoro::Task<> CallMedia::ensureLocalStream(bool video) {
  if (m_local && !m_local->audio.empty() && !m_local->video.empty() == video) {
    for (auto& t : m_local->video) t.track->setEnabled(true);
    // A reused stream keeps a muted microphone muted.
    for (auto& t : m_local->audio) t.track->setEnabled(!m_micMuted);
    m_video = video;
    if (!m_local->video.empty()) m_cameraOff = false;
    manager().refreshMedia();
    notifyListeners();
    co_return;
  }
  stopLocalStream();
  try {
    replaceLocalStream(captureLocalStream(video), video);
  } catch (...) {
    if (!video) throw;
    // A camera that cannot be opened makes it a voice call.
    replaceLocalStream(captureLocalStream(false), false);
    m_video = false;
    m_cameraOff = true;
    manager().refreshMedia();
    notifyListeners();
  }
  co_return;
}

void CallMedia::replaceLocalStream(std::unique_ptr<LocalStream> stream, bool video) {
  std::unique_ptr<LocalStream> previous = std::exchange(m_local, std::move(stream));
  m_micMuted = false;
  m_cameraOff = !video;
  m_video = video;
  manager().refreshMedia();
  notifyListeners();
  if (previous) previous->stopAll();
}

void CallMedia::stopLocalStream() {
  if (!m_local) return;
  m_local->stopAll();
  m_local.reset();
}

void CallMedia::publishLocalMedia() {
  if (!m_pc || !m_local) return;
  if (WebRtcCaptureTrack* audio = m_local->firstAudio()) {
    if (m_audioSender.isEmpty())
      m_audioSender = m_pc->addTrack(audio, m_local->id);
    else
      safeReplaceTrack(m_audioSender, audio);
  }
  if (WebRtcCaptureTrack* video = m_local->firstVideo()) {
    if (m_videoSender.isEmpty())
      m_videoSender = m_pc->addTrack(video, m_local->id);
    else
      safeReplaceTrack(m_videoSender, video);
  } else if (!m_videoSender.isEmpty()) {
    safeReplaceTrack(m_videoSender, nullptr);
  }
}

void CallMedia::safeReplaceTrack(const QString& senderId, WebRtcCaptureTrack* track) {
  if (senderId.isEmpty() || !m_pc) return;
  try {
    m_pc->replaceTrack(senderId, track);
  } catch (...) {
    // The sender keeps what it had.
  }
}

void CallMedia::toggleMute() {
  const bool muted = !m_micMuted;
  if (m_local)
    for (auto& t : m_local->audio) t.track->setEnabled(!muted);
  m_micMuted = muted;
  // Nothing goes out at all while muted, not even silence.
  safeReplaceTrack(m_audioSender, muted || !m_local ? nullptr : m_local->firstAudio());
  manager().applyLocalMediaToGroupSenders();
  fireAndForget(broadcastVideoPausedState(m_cameraOff), QStringLiteral("call.media_state"));
  manager().refreshMedia();
  notifyListeners();
}

QCoro::Task<> CallMedia::toggleCamera() {
  // During a share the camera button only ends the share.
  if (manager().m_screenShare.sharing()) {
    co_await manager().stopScreenShare();
    co_return;
  }
  const QPointer<CallManager> self(&manager());
  const bool turnOn = m_cameraOff;
  if (turnOn && (!m_local || m_local->video.empty())) {
    try {
      CaptureDeviceProvider& provider = m_host->capture();
      const QString camera = pick(provider.cameras(), m_host->preferredCamera());
      std::unique_ptr<WebRtcCaptureTrack> track =
          camera.isEmpty() ? nullptr : provider.openCamera(camera, cameraSize(cameraConstraints()), kCameraFps);
      if (!track) co_return;
      if (!m_local) {
        m_local = std::make_unique<LocalStream>();
        m_local->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      }
      WebRtcCaptureTrack* added = track.get();
      m_local->video.push_back({std::move(track), camera});
      if (m_pc) {
        if (m_videoSender.isEmpty())
          m_videoSender = m_pc->addTrack(added, m_local->id);
        else
          m_pc->replaceTrack(m_videoSender, added);
      }
      m_cameraOff = false;
      m_video = true;
      manager().applyLocalMediaToGroupSenders();
      fireAndForget(broadcastVideoPausedState(false), QStringLiteral("call.media_state"));
      manager().refreshMedia();
      notifyListeners();
      if (m_pc) co_await manager().renegotiate(false);
    } catch (...) {
      // The camera stays off.
    }
    co_return;
  }
  if (turnOn) {
    for (auto& t : m_local->video) t.track->setEnabled(true);
    m_cameraOff = false;
    m_video = true;
    fireAndForget(broadcastVideoPausedState(false), QStringLiteral("call.media_state"));
    safeReplaceTrack(m_videoSender, m_local->firstVideo());
    manager().applyLocalMediaToGroupSenders();
    if (m_pc) manager().requestRenegotiation(false);
  } else {
    // Off releases the camera: its tracks leave the stream and stop.
    safeReplaceTrack(m_videoSender, nullptr);
    m_cameraOff = true;
    manager().applyLocalMediaToGroupSenders();
    if (m_local) {
      std::vector<LocalStream::Track> tracks = std::exchange(m_local->video, {});
      for (auto& t : tracks) t.track->stop();
    }
    m_cameraOff = true;
    m_video = false;
    fireAndForget(broadcastVideoPausedState(true), QStringLiteral("call.media_state"));
  }
  manager().refreshMedia();
  notifyListeners();
}

QCoro::Task<> CallMedia::switchCamera() {
  if (!m_local || m_local->video.empty() || manager().m_screenShare.sharing()) co_return;
  CaptureDeviceProvider& provider = m_host->capture();
  const QList<CaptureDevice> cameras = provider.cameras();
  const QString current = m_local->video.front().deviceId;
  qsizetype at = -1;
  for (qsizetype i = 0; i < cameras.size(); ++i)
    if (cameras[i].id == current) at = i;
  if (cameras.size() < 2) co_return;
  const QString next = cameras[(at + 1) % cameras.size()].id;
  std::unique_ptr<WebRtcCaptureTrack> track = provider.openCamera(next, cameraSize(cameraConstraints()), kCameraFps);
  if (!track) co_return;
  track->setEnabled(!m_cameraOff);
  WebRtcCaptureTrack* replacement = track.get();
  LocalStream::Track old = std::exchange(m_local->video.front(), LocalStream::Track{std::move(track), next});
  try {
    if (m_pc && !m_videoSender.isEmpty()) m_pc->replaceTrack(m_videoSender, replacement);
  } catch (...) {
    // The sender keeps sending what it had; the switch is undone.
    old.track.swap(m_local->video.front().track);
    std::swap(old.deviceId, m_local->video.front().deviceId);
  }
  manager().applyLocalMediaToGroupSenders();
  old.track->stop();
  manager().refreshMedia();
  notifyListeners();
}

QCoro::Task<bool> CallMedia::setVoiceIsolation(bool on) {
  m_voiceIsolation = on;
  if (m_local)
    if (WebRtcCaptureTrack* audio = m_local->firstAudio()) audio->setVoiceProcessing(on);
  notifyListeners();
  co_return on;
}

bool CallMedia::canSendDtmf() const { return !m_audioSender.isEmpty() && m_pc && isCallLive(); }

bool CallMedia::isDtmfText(const QString& tones) {
  if (tones.isEmpty()) return false;
  for (const QChar c : tones) {
    const char16_t u = c.unicode();
    const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'D') || u == '*' || u == '#' || u == ',';
    if (!ok) return false;
  }
  return true;
}

QCoro::Task<bool> CallMedia::sendDtmf(QString tones) {
  if (!canSendDtmf() || !isDtmfText(tones)) co_return false;
  try {
    co_return m_pc->insertDtmf(m_audioSender, tones, 100, 70);
  } catch (...) {
    // The caller is told the tones were not sent; nothing else depends on them.
    co_return false;
  }
}

bool CallMedia::toggleOutputMute() {
  const bool muted = !CallAudioRouter::outputMuted();
  CallAudioRouter::setOutputMuted(muted);
  if (m_pc) m_pc->setRemoteAudioMuted(muted);
  // Unmuting does not bring the ringback back; the next call does.
  if (muted && m_phase == CallPhase::calling) m_ringback.stop();
  notifyListeners();
  return muted;
}

QCoro::Task<> CallMedia::setAudioRoute(AudioRoute route) {
  CallAudioRouter::setRouteManual(route);
  notifyListeners();
  co_return;
}

QCoro::Task<> CallMedia::toggleSpeaker() {
  CallAudioRouter::setSpeakerManual(!CallAudioRouter::speakerActive());
  co_return;
}

std::optional<CallMediaStream> CallStreams::remoteStreamById(const QString& streamId) const {
  if (!m_pc || streamId.isEmpty()) return std::nullopt;
  CallMediaStream stream;
  stream.id = streamId;
  const bool synth = streamId == QLatin1String("remote_synth");
  bool any = false;
  for (const WebRtcRemoteTrack& track : m_pc->remoteTracks()) {
    if (synth ? !track.streamId.isEmpty() : track.streamId != streamId) continue;
    any = true;
    const CallMediaTrack t{track.id, true};
    if (track.kind == QLatin1String("video"))
      stream.videoTracks.append(t);
    else
      stream.audioTracks.append(t);
  }
  if (!any) return std::nullopt;
  return stream;
}

void CallStreams::refreshMedia() {
  CallMediaState media;
  if (m_local) {
    CallMediaStream local;
    local.id = m_local->id;
    for (const auto& t : m_local->video) local.videoTracks.append({t.track->id(), t.track->enabled()});
    for (const auto& t : m_local->audio) local.audioTracks.append({t.track->id(), t.track->enabled()});
    media.localStream = local;
  }
  media.remoteStream = remoteStreamById(m_remoteStreamId);
  media.remoteScreenStream = remoteStreamById(m_remoteScreenStreamId);
  media.localVideoOff = m_cameraOff;
  media.remoteVideoPaused = m_remoteVideoPaused;
  media.remoteScreenSharing = m_remoteScreenSharing;
  media.isScreenSharing = manager().m_screenShare.sharing();
  media.screenShareStream = manager().m_screenShare.stream();
  if (media == m_media) return;
  const CallMediaState before = std::exchange(m_media, media);
  manager().followEffectsForMedia(before);
  // A track that arrives on its own (the peer's camera) is heard as well.
  notifyListeners();
}

QList<CallMediaTrack> CallStreams::localVideoTracks() const {
  QList<CallMediaTrack> out;
  if (!m_media.localStream) return out;
  for (const CallMediaTrack& t : m_media.localStream->videoTracks)
    if (t.enabled) out.append(t);
  return out;
}

QList<CallMediaTrack> CallStreams::remoteVideoTracksFor(const std::optional<QString>& participantId) const {
  QList<CallMediaTrack> out;
  std::optional<CallMediaStream> stream = m_media.remoteStream;
  if (participantId) stream = m_groupTransport ? m_groupTransport->remoteStreamFor(*participantId) : std::nullopt;
  if (!stream) return out;
  for (const CallMediaTrack& t : stream->videoTracks)
    if (t.enabled) out.append(t);
  return out;
}

namespace {

bool hasEnabledVideo(const std::optional<CallMediaStream>& stream) {
  return stream && std::any_of(stream->videoTracks.begin(), stream->videoTracks.end(),
                               [](const CallMediaTrack& t) { return t.enabled; });
}

}  // namespace

std::optional<CallMediaStream> CallStreams::pipRemoteScreenStream() const {
  if (m_groupTransport) {
    for (const QString& id : m_groupParticipants) {
      if (!m_groupSharing.contains(id)) continue;
      const std::optional<CallMediaStream> screen = m_groupTransport->remoteScreenStreamFor(id);
      if (hasEnabledVideo(screen)) return screen;
    }
    return std::nullopt;
  }
  if (m_media.remoteScreenSharing && hasEnabledVideo(m_media.remoteScreenStream)) return m_media.remoteScreenStream;
  return std::nullopt;
}

std::optional<CallMediaStream> CallStreams::pipRemoteCameraStream() const {
  if (!m_groupTransport) return m_media.remoteStream;
  for (const QString& id : m_groupParticipants) {
    if (m_peerVideoOff.value(id)) continue;
    const std::optional<CallMediaStream> camera = m_groupTransport->remoteStreamFor(id);
    if (hasEnabledVideo(camera)) return camera;
  }
  return std::nullopt;
}

std::optional<CallMediaStream> CallStreams::pipRemoteBigStream() const {
  if (std::optional<CallMediaStream> screen = pipRemoteScreenStream()) return screen;
  return pipRemoteCameraStream();
}
