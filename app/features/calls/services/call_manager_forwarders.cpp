// The current call's parts as the manager's screens and tests read them.

#include "features/calls/services/call_manager.h"

#include "features/calls/services/call_multi_camera.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

namespace {

const CallMediaState& noMedia() {
  static const CallMediaState none;
  return none;
}

template <typename T>
const T& none() {
  static const T value{};
  return value;
}

}  // namespace

int CallManager::durationSeconds() const {
  if (m_group) return m_group->durationSeconds();
  return m_call ? m_call->durationSeconds() : 0;
}

std::optional<QDateTime> CallManager::connectedAt() const {
  if (m_group) return m_group->connectedAt();
  return m_call ? m_call->connectedAt() : std::nullopt;
}

void CallManager::setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming) {
  if (!m_call) m_call = std::make_unique<Call>(*this, CallPhase::idle, QString(), false);
  m_call->setCallIds(std::move(outgoing), std::move(incoming));
}

bool CallManager::micMuted() const {
  if (m_group) return m_group->localMedia().micMuted();
  return m_call && m_call->localMedia().micMuted();
}

bool CallManager::cameraOff() const {
  if (m_group) return m_group->localMedia().cameraOff();
  return m_call && m_call->localMedia().cameraOff();
}

QCoro::Task<> CallManager::ensureLocalStream(bool video) {
  if (m_group) {
    m_group->setVideo(m_group->localMedia().ensure(video));
    m_group->refreshMedia();
    m_group->notify();
    co_return;
  }
  if (!m_call) co_return;
  m_call->localMedia().ensure(video);
  m_call->refreshMedia();
  m_call->notify();
}

void CallManager::toggleMute() {
  if (m_group)
    m_group->toggleMute();
  else if (m_call)
    m_call->toggleMute();
}

QCoro::Task<> CallManager::toggleCamera() {
  if (m_group)
    co_await m_group->toggleCamera();
  else if (m_call)
    co_await m_call->toggleCamera();
}

QCoro::Task<> CallManager::switchCamera() {
  if (m_group)
    co_await m_group->switchCamera();
  else if (m_call)
    co_await m_call->switchCamera();
}

QCoro::Task<bool> CallManager::sendDtmf(QString tones) {
  if (!m_call) co_return false;
  const bool sent = co_await m_call->sendDtmf(std::move(tones));
  co_return sent;
}

const CallMediaState& CallManager::media() const {
  if (m_group) return m_group->media();
  return m_call ? m_call->media() : noMedia();
}

VideoRenderer* CallManager::remoteVideoRenderer(const QString& trackId) const {
  if (m_call)
    if (VideoRenderer* renderer = m_call->link().remoteVideo(trackId)) return renderer;
  return m_group ? m_group->remoteVideo(trackId) : nullptr;
}

VideoRenderer* CallManager::localVideoRenderer(const QString& trackId) const {
  if (m_call)
    if (VideoRenderer* renderer = m_call->link().localVideo(trackId)) return renderer;
  return m_group ? m_group->localVideo(trackId) : nullptr;
}

QList<CallMediaTrack> CallManager::localVideoTracks() const {
  QList<CallMediaTrack> out;
  if (!media().localStream) return out;
  for (const CallMediaTrack& t : media().localStream->videoTracks)
    if (t.enabled) out.append(t);
  return out;
}

QList<CallMediaTrack> CallManager::remoteVideoTracksFor(const std::optional<QString>& participantId) const {
  QList<CallMediaTrack> out;
  std::optional<CallMediaStream> stream = media().remoteStream;
  if (participantId) stream = groupTransport() ? groupTransport()->remoteStreamFor(*participantId) : std::nullopt;
  if (!stream) return out;
  for (const CallMediaTrack& t : stream->videoTracks)
    if (t.enabled) out.append(t);
  return out;
}

std::optional<CallMediaStream> CallManager::pipRemoteScreenStream() const {
  if (groupTransport()) return m_group->pipScreenStream();
  const CallMediaState& now = media();
  if (now.remoteScreenSharing && now.remoteScreenStream) {
    for (const CallMediaTrack& t : now.remoteScreenStream->videoTracks)
      if (t.enabled) return now.remoteScreenStream;
  }
  return std::nullopt;
}

std::optional<CallMediaStream> CallManager::pipRemoteCameraStream() const {
  if (groupTransport()) return m_group->pipCameraStream();
  return media().remoteStream;
}

std::optional<CallMediaStream> CallManager::pipRemoteBigStream() const {
  if (std::optional<CallMediaStream> screen = pipRemoteScreenStream()) return screen;
  return pipRemoteCameraStream();
}

const QHash<QString, MultiCamState>& CallManager::remoteMultiCamStates() const {
  if (m_group) return m_group->roster().multiCam();
  return m_call ? m_call->remoteMultiCam() : none<QHash<QString, MultiCamState>>();
}

const QHash<QString, bool>& CallManager::peerVideoOff() const {
  return m_group ? m_group->roster().videoOff() : none<QHash<QString, bool>>();
}

const QHash<QString, bool>& CallManager::peerAudioMuted() const {
  return m_group ? m_group->roster().audioMuted() : none<QHash<QString, bool>>();
}

CallStatsPoller& CallManager::statsPoller() const {
  if (m_group) return m_group->stats();
  return m_call->stats();
}

void CallManager::scheduleIceRestart() {
  if (m_call) m_call->renegotiation().scheduleIceRestart();
}

void CallManager::cancelIceRestartTimer() {
  if (m_call) m_call->renegotiation().cancelIceRestart();
}

bool CallManager::remoteEnded() const {
  if (m_group) return m_group->remoteEnded();
  return m_call && m_call->remoteEnded();
}

std::optional<QString> CallManager::outgoingCallId() const {
  if (m_group) return m_group->outgoingCallId();
  return m_call ? m_call->outgoingCallId() : std::nullopt;
}

const AcceptLatch& CallManager::acceptLatch() const {
  if (m_group && m_group->inviteRinging()) return m_group->acceptLatch();
  return m_call ? m_call->acceptLatch() : none<AcceptLatch>();
}

bool CallManager::aiAssistantIsOnCall() const {
  if (!m_group) return false;
  for (const QString& id : m_group->roster().participants())
    if (GroupCallRoster::isAiParticipant(id)) return true;
  return false;
}

namespace {

template <typename Owner>
CallScreenShare* shareOf(Owner* owner) {
  return owner ? &owner->screenShare() : nullptr;
}

}  // namespace

bool CallManager::canShareScreen() const {
  if (m_group) return m_group->screenShare().canShare();
  return m_call && m_call->screenShare().canShare();
}

bool CallManager::screenShareBusy() const {
  if (m_group) return m_group->screenShare().busy();
  return m_call && m_call->screenShare().busy();
}

CallScreenShare& CallManager::screenShare() {
  if (m_group) return m_group->screenShare();
  return m_call->screenShare();
}

QCoro::Task<QList<ScreenCaptureSource>> CallManager::listScreenSources(QSize thumbnail) {
  CallScreenShare* share = m_group ? shareOf(m_group.get()) : shareOf(m_call.get());
  if (!share) co_return QList<ScreenCaptureSource>();
  const QList<ScreenCaptureSource> sources = co_await share->listSources(thumbnail);
  co_return sources;
}

ScreenSourceEvents* CallManager::screenSourceEvents() const {
  CallScreenShare* share = m_group ? shareOf(m_group.get()) : shareOf(m_call.get());
  return share ? share->events() : nullptr;
}

std::optional<QString> CallManager::screenSourceId() const {
  CallScreenShare* share = m_group ? shareOf(m_group.get()) : shareOf(m_call.get());
  return share ? share->sourceId() : std::nullopt;
}

QString CallManager::screenStreamId() const {
  CallScreenShare* share = m_group ? shareOf(m_group.get()) : shareOf(m_call.get());
  return share ? share->streamId() : QString();
}

QCoro::Task<> CallManager::startScreenShare(std::optional<QString> sourceId) {
  if (!m_group && !m_call) throw std::runtime_error("Screen sharing needs an active video sender");
  co_await screenShare().start(std::move(sourceId));
}

QCoro::Task<> CallManager::stopScreenShare() {
  if (m_group || m_call) co_await screenShare().stop();
}

QCoro::Task<> CallManager::switchScreenSource(QString sourceId) {
  if (m_group || m_call) co_await screenShare().switchTo(std::move(sourceId));
}

QCoro::Task<> CallManager::toggleScreenShare() {
  if (m_group || m_call) co_await screenShare().toggle();
}

QCoro::Task<QList<CameraOption>> CallManager::listCameras() {
  CallExtraCameras* cameras = m_group ? &m_group->cameras() : m_call ? &m_call->cameras() : nullptr;
  if (cameras) {
    const QList<CameraOption> listed = co_await cameras->list();
    co_return listed;
  }
  QList<CameraOption> out;
  try {
    for (const CaptureDevice& device : m_host->capture().cameras())
      out.append({device.id, device.label, guessCameraFacing(device.label)});
  } catch (...) {
    // Nothing listed: the capability stays what it was.
    co_return QList<CameraOption>();
  }
  m_cameraInputs = int(out.size());
  co_return out;
}

MultiCamCapability CallManager::multiCamCapability() const {
  if (m_group) return m_group->cameras().capability();
  return m_call ? m_call->cameras().capability() : MultiCamCapability::forPlatform(m_cameraInputs);
}

QCoro::Task<bool> CallManager::startMultiCamera(QStringList deviceIds) {
  CallExtraCameras* cameras = m_group ? &m_group->cameras() : m_call ? &m_call->cameras() : nullptr;
  if (!cameras) co_return false;
  const bool sending = co_await cameras->start(std::move(deviceIds));
  co_return sending;
}

QCoro::Task<> CallManager::stopMultiCamera() {
  CallExtraCameras* cameras = m_group ? &m_group->cameras() : m_call ? &m_call->cameras() : nullptr;
  if (cameras) co_await cameras->stop();
}

MultiCamState CallManager::localMultiCamState() const {
  const QList<MultiCamLabel>* labels = m_group  ? &m_group->cameras().labels()
                                       : m_call ? &m_call->cameras().labels()
                                                : nullptr;
  if (!labels || labels->size() < 2) return MultiCamState::single();
  return MultiCamState{int(labels->size()), *labels};
}

MultiCamState CallManager::remoteMultiCamStateFor(const std::optional<QString>& userId) const {
  const QString id = userId.value_or(peerUserId());
  const QHash<QString, MultiCamState>& states = remoteMultiCamStates();
  if (id.isEmpty() || !states.contains(id)) return MultiCamState::single();
  return states.value(id);
}

std::optional<CallQualityStats> CallManager::qualityStats() const {
  if (m_group) return m_group->qualityStats();
  return m_call ? m_call->qualityStats() : std::nullopt;
}

void CallManager::setQualityStats(std::optional<CallQualityStats> stats) {
  if (m_group)
    m_group->setQualityStats(stats);
  else if (m_call)
    m_call->setQualityStats(stats);
}

void CallManager::setLocalMultiCamLabels(QList<MultiCamLabel> labels) {
  CallExtraCameras* cameras = m_group ? &m_group->cameras() : m_call ? &m_call->cameras() : nullptr;
  if (!cameras || labels == cameras->labels()) return;
  cameras->setLabels(std::move(labels));
  notifyListeners();
}

void CallManager::setRemoteMultiCamState(const QString& userId, MultiCamState state) {
  if (!m_group && !m_call) m_call = std::make_unique<Call>(*this, CallPhase::idle, QString(), false);
  QHash<QString, MultiCamState>& states = m_group ? m_group->roster().multiCam() : m_call->remoteMultiCam();
  const MultiCamState before = states.value(userId, MultiCamState::single());
  if (state.count < 2)
    states.remove(userId);
  else
    states.insert(userId, state);
  if (states.value(userId, MultiCamState::single()) != before) notifyListeners();
}
