// The call manager's members that the call console reads and asks beyond
// the call's own media: the screen share's and the extra cameras', each
// held by its own class; and the background
// effect, which the manager keeps with the camera and puts back to none for
// every call.
// These are steps of the parts in call_sharing.h.

#include "features/calls/services/call_manager.h"

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_background_effects.h"

#include <stdexcept>

bool CallSharing::canShareScreen() const { return manager().m_screenShare.canShare(); }
bool CallSharing::screenShareBusy() const { return manager().m_screenShare.busy(); }
ScreenSourceEvents* CallSharing::screenSourceEvents() const { return manager().m_screenShare.events(); }
const std::optional<QString>& CallSharing::screenSourceId() const { return manager().m_screenShare.sourceId(); }
const QString& CallSharing::screenStreamId() const { return manager().m_screenShare.streamId(); }
CallScreenShare& CallSharing::screenShare() { return manager().m_screenShare; }
MultiCamCapability CallSharing::multiCamCapability() const { return manager().m_extraCameras.capability(); }
bool CallSharing::isMultiCameraActive() const { return manager().m_extraCameras.labels().size() >= 2; }

QCoro::Task<QList<ScreenCaptureSource>> CallSharing::listScreenSources(QSize thumbnail) {
  co_return co_await manager().m_screenShare.listSources(thumbnail);
}

QCoro::Task<> CallSharing::startScreenShare(std::optional<QString> sourceId) {
  co_await manager().m_screenShare.start(std::move(sourceId));
}

QCoro::Task<> CallSharing::stopScreenShare() { co_await manager().m_screenShare.stop(); }

QCoro::Task<> CallSharing::switchScreenSource(QString sourceId) {
  co_await manager().m_screenShare.switchTo(std::move(sourceId));
}

QCoro::Task<> CallSharing::toggleScreenShare() { co_await manager().m_screenShare.toggle(); }

QCoro::Task<QList<CameraOption>> CallSharing::listCameras() { co_return co_await manager().m_extraCameras.list(); }

QCoro::Task<bool> CallSharing::startMultiCamera(QStringList deviceIds) {
  co_return co_await manager().m_extraCameras.start(std::move(deviceIds));
}

QCoro::Task<> CallSharing::stopMultiCamera() { co_await manager().m_extraCameras.stop(); }

MultiCamState CallSharing::localMultiCamState() const {
  const QList<MultiCamLabel>& labels = manager().m_extraCameras.labels();
  if (labels.size() < 2) return MultiCamState::single();
  return MultiCamState{int(labels.size()), labels};
}

MultiCamState CallSharing::remoteMultiCamStateFor(const std::optional<QString>& userId) const {
  const QString id = userId.value_or(m_peerUserId);
  if (id.isEmpty() || !m_remoteMultiCam.contains(id)) return MultiCamState::single();
  return m_remoteMultiCam.value(id);
}


void CallSharing::setQualityStats(std::optional<CallQualityStats> stats) {
  if (stats == m_console.qualityStats) return;
  m_console.qualityStats = stats;
  notifyListeners();
}

void CallSharing::setLocalMultiCamLabels(QList<MultiCamLabel> labels) {
  if (labels == manager().m_extraCameras.labels()) return;
  manager().m_extraCameras.setLabels(std::move(labels));
  notifyListeners();
}

void CallSharing::setRemoteMultiCamState(const QString& userId, MultiCamState state) {
  const MultiCamState before = m_remoteMultiCam.value(userId, MultiCamState::single());
  if (state.count < 2)
    m_remoteMultiCam.remove(userId);
  else
    m_remoteMultiCam.insert(userId, state);
  if (m_remoteMultiCam.value(userId, MultiCamState::single()) != before) notifyListeners();
}

// --- the background effect

void CallSharing::attachCallEffectsListener() {
  if (m_console.effectsListenerAttached) return;
  m_console.effectsWatch = connect(&CallBackgroundController::instance().stateNotifier(), &ChangeNotifier::changed,
                                   this, [this] { onCallEffectChanged(); });
  m_console.effectsListenerAttached = true;
}

void CallSharing::detachCallEffectsListener() {
  if (!m_console.effectsListenerAttached) return;
  disconnect(m_console.effectsWatch);
  m_console.effectsListenerAttached = false;
}

void CallSharing::onCallEffectChanged() { fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects")); }

QCoro::Task<> CallSharing::syncOutgoingCallEffect() {
  try {
    const QList<CallMediaTrack> video = m_media.localStream ? m_media.localStream->videoTracks : QList<CallMediaTrack>();
    const QString track = video.isEmpty() ? QString() : video.first().id;
    if (track.isEmpty() || m_media.localVideoOff || !isCallLive())
      co_await CallEffectsChannel::instance().detach();
    else
      co_await CallEffectsChannel::instance().attach(track);
  } catch (...) {
    // The effect stays a preview here whatever the channel says.
  }
}

void CallSharing::resetCallBackgroundEffect() {
  try {
    fireAndForget(CallEffectsChannel::instance().detach(), QStringLiteral("call.effects.reset"));
    CallBackgroundController::instance().setNone();
  } catch (...) {
    // The effect is only cosmetic: a call that ends leaves it as it was.
  }
}

bool CallSharing::followsCallEffects() const {
  // The effect is the app's own: another account's manager beside it (a
  // second copy in tests, the demo's friend) leaves it alone.
  const AccountSession* session = manager().m_session;
  return session && session->isSignedIn() && !session->isEnding();
}

void CallSharing::followEffectsForMedia(const CallMediaState& before) {
  if (!followsCallEffects()) return;
  const auto hasVideo = [](const CallMediaState& m) { return m.localStream && !m.localStream->videoTracks.isEmpty(); };
  if (hasVideo(m_media) && !hasVideo(before)) {
    // A camera stream came in.
    fireAndForget(CallBackgroundController::instance().applyToSession(), QStringLiteral("call.effects.apply"));
    attachCallEffectsListener();
    fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects"));
  } else if (m_media.localVideoOff != before.localVideoOff || m_media.localStream != before.localStream) {
    fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects"));
  }
}

void CallSharing::followEffectsForPhase(CallPhase before) {
  if (!followsCallEffects()) return;
  // Every call starts without an effect, and the call's end takes it away.
  if (before == CallPhase::idle && (m_phase == CallPhase::calling || m_phase == CallPhase::connecting)) resetCallBackgroundEffect();
  if (m_phase == CallPhase::idle && before != CallPhase::idle) {
    // Deaf first: the reset's own change would attach the track again.
    detachCallEffectsListener();
    resetCallBackgroundEffect();
  }
}
