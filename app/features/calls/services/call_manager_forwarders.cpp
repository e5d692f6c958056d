// The current call's parts as the screens and tests still read them through
// the manager: the group call's while there is one, else the one-to-one
// call's, and nothing without a call.

#include "features/calls/services/call_manager.h"

#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_multi_camera.h"
#include "features/calls/services/call_progress.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

#include <stdexcept>

namespace {

// One value-initialised T is kept per type for the life of the program. Members that return a
// const reference need it when there is no call, because a reference to a temporary would dangle
// once they return.
template <typename T>
const T& none() {
  static const T value{};
  return value;
}

}  // namespace

// The route is set on the router's static interface, so this works without a call too. The body
// has no co_await of its own, so listeners are told before the task completes.
QCoro::Task<> CallManager::setAudioRoute(AudioRoute route) {
  CallAudioRouter::setRouteManual(route);
  notifyListeners();
  co_return;
}

QCoro::Task<> CallManager::toggleSpeaker() {
  CallAudioRouter::setSpeakerManual(!CallAudioRouter::speakerActive());
  co_return;
}

// CurrentCall picks the call whose clock is read. Null means there is no call to measure, and the
// duration is then 0 rather than an error.
int CallManager::durationSeconds() const {
  const CallProgress* progress = CurrentCall::progress(this);
  return progress ? progress->durationSeconds() : 0;
}

std::optional<QDateTime> CallManager::connectedAt() const {
  const CallProgress* progress = CurrentCall::progress(this);
  return progress ? progress->connectedAt() : std::nullopt;
}

// The ids live in the Call, so an idle one with an empty peer is made when there is none.
// onGroupInvite clears such a call away, since it is not live.
void CallManager::setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming) {
  if (!m_call) m_call = std::make_unique<Call>(*this, CallPhase::idle, QString(), false);
  m_call->setCallIds(std::move(outgoing), std::move(incoming));
}

QCoro::Task<> CallManager::ensureLocalStream(bool video) {
  if (m_group) {
    // The group takes what ensure() returns as its video flag, so a room asked for video can end
    // up without it. The one-to-one branch below ignores that result.
    m_group->setVideo(m_group->localMedia().ensure(video));
    m_group->refreshMedia();
    notifyListeners();
    co_return;
  }
  if (!m_call) co_return;
  m_call->localMedia().ensure(video);
  m_call->refreshMedia();
  notifyListeners();
}

// A group and a one-to-one call exist side by side while upgradeToGroup sends its invites. The
// group is asked first then, and the two are not both toggled.
void CallManager::toggleMute() {
  if (m_group)
    m_group->toggleMute();
  else if (m_call)
    m_call->toggleMute();
}

QCoro::Task<> CallManager::toggleCamera() {
  // The QPointer lives through the whole if statement, and nothing here reads the call again once
  // the await returns.
  if (QPointer<GroupCall> group = m_group.get())
    co_await group->toggleCamera();
  else if (QPointer<Call> call = m_call.get())
    co_await call->toggleCamera();
}

QCoro::Task<> CallManager::switchCamera() {
  if (QPointer<GroupCall> group = m_group.get())
    co_await group->switchCamera();
  else if (QPointer<Call> call = m_call.get())
    co_await call->switchCamera();
}

QCoro::Task<bool> CallManager::sendDtmf(QString tones) {
  // Tones go to the one-to-one call even if a group exists beside it. With a group call alone the
  // answer is false and nothing is sent.
  QPointer<Call> call = m_call.get();
  if (!call) co_return false;
  const bool sent = co_await call->sendDtmf(std::move(tones));
  co_return sent;
}

std::optional<CallMediaStream> CallManager::pipRemoteBigStream() const {
  // A share that shows wins over the camera.
  if (groupTransport()) {
    if (std::optional<CallMediaStream> screen = m_group->pipScreenStream()) return screen;
    return m_group->pipCameraStream();
  }
  // Without a group transport the one-to-one rule applies. Example: the peer is marked as sharing
  // but the share's video track is disabled, so the loop finds nothing and the camera stream is
  // returned instead of a blank share.
  const CallMediaState& now = media();
  if (now.remoteScreenSharing && now.remoteScreenStream) {
    for (const CallMediaTrack& t : now.remoteScreenStream->videoTracks)
      if (t.enabled) return now.remoteScreenStream;
  }
  return now.remoteStream;
}

// The reference points into the group's roster or at the shared empty map. Read it at once and
// don't keep it across an await, because the roster goes with its group.
const QHash<QString, bool>& CallManager::peerVideoOff() const {
  return m_group ? m_group->roster().videoOff() : none<QHash<QString, bool>>();
}

const QHash<QString, bool>& CallManager::peerAudioMuted() const {
  return m_group ? m_group->roster().audioMuted() : none<QHash<QString, bool>>();
}

WebRtcPeerConnection* CallManager::peerConnection() const { return m_call ? m_call->link().connection() : nullptr; }

void CallManager::scheduleIceRestart() {
  // ICE restarts are read and scheduled on the one-to-one call's renegotiation. With a group alone
  // this does nothing, and the three getters below answer false or 0.
  if (m_call) m_call->renegotiation().scheduleIceRestart();
}

bool CallManager::hasIceRestartPending() const { return m_call && m_call->renegotiation().hasIceRestartPending(); }

int CallManager::iceRestartAttempts() const { return m_call ? m_call->renegotiation().iceRestartAttempts() : 0; }

bool CallManager::iceRestartRequested() const { return m_call && m_call->renegotiation().iceRestartRequested(); }

bool CallManager::remoteEnded() const {
  // Any group answers here, even one that is still a ringing invite; the one-to-one call is not
  // consulted then.
  if (m_group) return m_group->remoteEnded();
  return m_call && m_call->remoteEnded();
}

std::optional<QString> CallManager::outgoingCallId() const {
  if (m_group) return m_group->outgoingCallId();
  return m_call ? m_call->outgoingCallId() : std::nullopt;
}

const AcceptLatch& CallManager::acceptLatch() const {
  // Unlike the other forwarders, a group counts here only while its invite rings. A room already
  // joined falls through to the one-to-one call's latch or to the empty one.
  if (m_group && m_group->invite().ringing) return m_group->acceptLatch();
  return m_call ? m_call->acceptLatch() : none<AcceptLatch>();
}

bool CallManager::aiAssistantIsOnCall() const {
  if (!m_group) return false;
  for (const QString& id : m_group->roster().participants())
    if (GroupCallRoster::isAiParticipant(id)) return true;
  return false;
}

bool CallManager::canShareScreen() const {
  const CallScreenShare* share = CurrentCall::screenShare(this);
  return share && share->canShare();
}

bool CallManager::screenShareBusy() const {
  const CallScreenShare* share = CurrentCall::screenShare(this);
  return share && share->busy();
}

QCoro::Task<QList<ScreenCaptureSource>> CallManager::listScreenSources(QSize thumbnail) {
  CallScreenShare* share = CurrentCall::screenShare(this);
  // Listing without a call is harmless and gives an empty list, whereas startScreenShare throws in
  // the same situation.
  if (!share) co_return QList<ScreenCaptureSource>();
  const QList<ScreenCaptureSource> sources = co_await share->listSources(thumbnail);
  co_return sources;
}

ScreenSourceEvents* CallManager::screenSourceEvents() const {
  CallScreenShare* share = CurrentCall::screenShare(this);
  return share ? share->events() : nullptr;
}

std::optional<QString> CallManager::screenSourceId() const {
  CallScreenShare* share = CurrentCall::screenShare(this);
  return share ? share->sourceId() : std::nullopt;
}

QString CallManager::screenStreamId() const {
  CallScreenShare* share = CurrentCall::screenShare(this);
  return share ? share->streamId() : QString();
}

QCoro::Task<> CallManager::startScreenShare(std::optional<QString> sourceId) {
  CallScreenShare* share = CurrentCall::screenShare(this);
  // In a coroutine the exception is kept in the task and reaches the caller when it awaits the
  // result, not at the call itself.
  if (!share) throw std::runtime_error("Screen sharing needs an active video sender");
  co_await share->start(std::move(sourceId));
}

QCoro::Task<> CallManager::stopScreenShare() {
  if (CallScreenShare* share = CurrentCall::screenShare(this)) co_await share->stop();
}

QCoro::Task<> CallManager::switchScreenSource(QString sourceId) {
  if (CallScreenShare* share = CurrentCall::screenShare(this)) co_await share->switchTo(std::move(sourceId));
}

QCoro::Task<> CallManager::toggleScreenShare() {
  if (CallScreenShare* share = CurrentCall::screenShare(this)) co_await share->toggle();
}

QCoro::Task<QList<CameraOption>> CallManager::listCameras() {
  if (CallExtraCameras* cameras = CurrentCall::cameras(this)) {
    const QList<CameraOption> listed = co_await cameras->list();
    co_return listed;
  }
  // With no call the devices come straight from the host, so that cameras can be offered before a
  // call starts. The facing is guessed from the device's label.
  QList<CameraOption> out;
  try {
    for (const CaptureDevice& device : m_host->capture().cameras())
      out.append({device.id, device.label, guessCameraFacing(device.label)});
  } catch (...) {
    // Nothing listed: the capability stays what it was.
    co_return QList<CameraOption>();
  }
  // The count is stored after the whole list was read, so a failure part way leaves the old one.
  // Example: two cameras listed here make multiCamCapability() ask forPlatform(2) until a call
  // brings its own answer.
  m_cameraInputs = int(out.size());
  co_return out;
}

MultiCamCapability CallManager::multiCamCapability() const {
  const CallExtraCameras* cameras = CurrentCall::cameras(this);
  return cameras ? cameras->capability() : MultiCamCapability::forPlatform(m_cameraInputs);
}

QCoro::Task<bool> CallManager::startMultiCamera(QStringList deviceIds) {
  CallExtraCameras* cameras = CurrentCall::cameras(this);
  if (!cameras) co_return false;
  const bool sending = co_await cameras->start(std::move(deviceIds));
  co_return sending;
}

QCoro::Task<> CallManager::stopMultiCamera() {
  if (CallExtraCameras* cameras = CurrentCall::cameras(this)) co_await cameras->stop();
}

void CallManager::setQualityStats(std::optional<CallQualityStats> stats) {
  if (m_group)
    m_group->setQualityStats(stats);
  else if (m_call)
    m_call->setQualityStats(stats);
}

void CallManager::setLocalMultiCamLabels(QList<MultiCamLabel> labels) {
  CallExtraCameras* cameras = CurrentCall::cameras(this);
  // Equal labels return early, so setting the same list twice does not wake the listeners again.
  if (!cameras || labels == cameras->labels()) return;
  cameras->setLabels(std::move(labels));
  notifyListeners();
}

void CallManager::setRemoteMultiCamState(const QString& userId, MultiCamState state) {
  // As in setCallIds, an idle call is made to hold the state when neither kind of call exists, so
  // the next line can dereference m_call.
  if (!m_group && !m_call) m_call = std::make_unique<Call>(*this, CallPhase::idle, QString(), false);
  QHash<QString, MultiCamState>& states = m_group ? m_group->roster().multiCam() : m_call->remoteMultiCam();
  // This is a copy, not a reference, because the map changes before the comparison. Fewer than two
  // cameras is stored as no entry at all. Example: count 1 for an unknown user removes nothing,
  // single equals single, and nobody is notified; count 2 is inserted, differs, and notifies.
  const MultiCamState before = states.value(userId, MultiCamState::single());
  if (state.count < 2)
    states.remove(userId);
  else
    states.insert(userId, state);
  if (states.value(userId, MultiCamState::single()) != before) notifyListeners();
}
