// The call manager's members that the call console reads and asks beyond
// the call's own media: the screen share's and the extra cameras', each
// held by its own class; and the background
// effect, which the manager keeps with the camera and puts back to none for
// every call.

#include "features/calls/services/call_manager.h"

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_background_effects.h"

#include <stdexcept>

QCoro::Task<QList<ScreenCaptureSource>> CallManager::listScreenSources(QSize thumbnail) {
  co_return co_await m_screenShare.listSources(thumbnail);
}

QCoro::Task<> CallManager::startScreenShare(std::optional<QString> sourceId) {
  co_await m_screenShare.start(std::move(sourceId));
}

QCoro::Task<> CallManager::stopScreenShare() { co_await m_screenShare.stop(); }

QCoro::Task<> CallManager::switchScreenSource(QString sourceId) { co_await m_screenShare.switchTo(std::move(sourceId)); }

QCoro::Task<> CallManager::toggleScreenShare() { co_await m_screenShare.toggle(); }

QCoro::Task<QList<CameraOption>> CallManager::listCameras() { co_return co_await m_extraCameras.list(); }

QCoro::Task<bool> CallManager::startMultiCamera(QStringList deviceIds) {
  co_return co_await m_extraCameras.start(std::move(deviceIds));
}

QCoro::Task<> CallManager::stopMultiCamera() { co_await m_extraCameras.stop(); }

MultiCamState CallManager::localMultiCamState() const {
  const QList<MultiCamLabel>& labels = m_extraCameras.labels();
  if (labels.size() < 2) return MultiCamState::single();
  return MultiCamState{int(labels.size()), labels};
}

MultiCamState CallManager::remoteMultiCamStateFor(const std::optional<QString>& userId) const {
  const QString id = userId.value_or(m_peerUserId);
  if (id.isEmpty() || !m_remoteMultiCam.contains(id)) return MultiCamState::single();
  return m_remoteMultiCam.value(id);
}


void CallManager::setQualityStats(std::optional<CallQualityStats> stats) {
  if (stats == m_console.qualityStats) return;
  m_console.qualityStats = stats;
  notifyListeners();
}

void CallManager::setLocalMultiCamLabels(QList<MultiCamLabel> labels) {
  if (labels == m_extraCameras.labels()) return;
  m_extraCameras.setLabels(std::move(labels));
  notifyListeners();
}

void CallManager::setRemoteMultiCamState(const QString& userId, MultiCamState state) {
  const MultiCamState before = m_remoteMultiCam.value(userId, MultiCamState::single());
  if (state.count < 2)
    m_remoteMultiCam.remove(userId);
  else
    m_remoteMultiCam.insert(userId, state);
  if (m_remoteMultiCam.value(userId, MultiCamState::single()) != before) notifyListeners();
}

// --- the background effect

void CallManager::attachCallEffectsListener() {
  if (m_console.effectsListenerAttached) return;
  m_console.effectsWatch = connect(&CallBackgroundController::instance().stateNotifier(), &ChangeNotifier::changed,
                                   this, [this] { onCallEffectChanged(); });
  m_console.effectsListenerAttached = true;
}

void CallManager::detachCallEffectsListener() {
  if (!m_console.effectsListenerAttached) return;
  disconnect(m_console.effectsWatch);
  m_console.effectsListenerAttached = false;
}

void CallManager::onCallEffectChanged() { fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects")); }

QCoro::Task<> CallManager::syncOutgoingCallEffect() {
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

void CallManager::resetCallBackgroundEffect() {
  try {
    fireAndForget(CallEffectsChannel::instance().detach(), QStringLiteral("call.effects.reset"));
    CallBackgroundController::instance().setNone();
  } catch (...) {
    // The effect is only cosmetic: a call that ends leaves it as it was.
  }
}

bool CallManager::followsCallEffects() const {
  // The effect is the app's own: another account's manager beside it (a
  // second copy in tests, the demo's friend) leaves it alone.
  return AccountSession::current().isSignedIn() && &CallManager::instance() == this;
}

void CallManager::followEffectsForMedia(const CallMediaState& before) {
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

void CallManager::followEffectsForPhase(CallPhase before) {
  if (!followsCallEffects()) return;
  // Every call starts without an effect, and the call's end takes it away.
  if (before == CallPhase::idle && (m_phase == CallPhase::calling || m_phase == CallPhase::connecting)) resetCallBackgroundEffect();
  if (m_phase == CallPhase::idle && before != CallPhase::idle) {
    // Deaf first: the reset's own change would attach the track again.
    detachCallEffectsListener();
    resetCallBackgroundEffect();
  }
}
