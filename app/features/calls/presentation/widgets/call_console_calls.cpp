#include "features/calls/presentation/widgets/call_console_calls.h"

#include "core/app_root/account_session.h"
#include "core/shared/services/message_service.h"

CallManagerConsoleCalls::CallManagerConsoleCalls() {
  if (AccountSession::current().isSignedIn()) m_calls = &CallManager::instance();
}

CallPhase CallManagerConsoleCalls::phase() const { return m_calls ? m_calls->phase() : CallPhase::idle; }
QString CallManagerConsoleCalls::status() const { return m_calls ? m_calls->statusMessage() : QString(); }
bool CallManagerConsoleCalls::mediaInterrupted() const { return m_calls && m_calls->hasDisconnectGuard(); }
int CallManagerConsoleCalls::durationSeconds() const { return m_calls ? m_calls->durationSeconds() : 0; }
QString CallManagerConsoleCalls::peerId() const { return m_calls ? m_calls->activePeerId() : QString(); }
bool CallManagerConsoleCalls::micMuted() const { return m_calls && m_calls->micMuted(); }
bool CallManagerConsoleCalls::cameraOff() const { return m_calls && (m_calls->cameraOff() || m_calls->localVideoOff()); }
bool CallManagerConsoleCalls::voiceIsolation() const { return m_calls && m_calls->voiceIsolation(); }
bool CallManagerConsoleCalls::screenSharing() const { return m_calls && m_calls->isScreenSharing(); }
std::optional<QString> CallManagerConsoleCalls::screenSourceId() const {
  return m_calls ? m_calls->screenSourceId() : std::nullopt;
}
bool CallManagerConsoleCalls::remoteScreenSharing() const { return m_calls && m_calls->remoteScreenSharing(); }
std::optional<CallMediaStream> CallManagerConsoleCalls::remoteScreenStream() const {
  return m_calls ? m_calls->remoteScreenStream() : std::nullopt;
}
bool CallManagerConsoleCalls::remoteVideoPaused() const { return m_calls && m_calls->remoteVideoPaused(); }
std::optional<CallMediaStream> CallManagerConsoleCalls::localStream() const {
  return m_calls ? m_calls->localStream() : std::nullopt;
}
std::optional<CallMediaStream> CallManagerConsoleCalls::remoteStream() const {
  return m_calls ? m_calls->remoteStream() : std::nullopt;
}
QList<CallMediaTrack> CallManagerConsoleCalls::localVideoTracks() const {
  return m_calls ? m_calls->localVideoTracks() : QList<CallMediaTrack>();
}
QList<CallMediaTrack> CallManagerConsoleCalls::remoteVideoTracks() const {
  return m_calls ? m_calls->remoteVideoTracksFor(std::nullopt) : QList<CallMediaTrack>();
}
MultiCamState CallManagerConsoleCalls::localMultiCam() const {
  return m_calls ? m_calls->localMultiCamState() : MultiCamState::single();
}
MultiCamState CallManagerConsoleCalls::remoteMultiCam() const {
  return m_calls ? m_calls->remoteMultiCamStateFor(std::nullopt) : MultiCamState::single();
}
std::optional<CallQuality> CallManagerConsoleCalls::qualityGrade() const {
  if (!m_calls || !m_calls->qualityStats()) return std::nullopt;
  return m_calls->qualityStats()->grade;
}
ValueNotifier<bool>* CallManagerConsoleCalls::selfViewMain() { return m_calls ? &m_calls->selfViewMain() : nullptr; }
ValueNotifier<std::optional<AudioRoute>>* CallManagerConsoleCalls::audioRouteMoved() {
  return m_calls ? &m_calls->audioRoute() : nullptr;
}
ValueNotifier<std::optional<CallReaction>>* CallManagerConsoleCalls::lastReaction() {
  return m_calls ? &m_calls->lastReaction() : nullptr;
}
AudioRoute CallManagerConsoleCalls::currentRoute() const { return CallAudioRouter::currentRoute(); }
bool CallManagerConsoleCalls::outputMuted() const { return CallAudioRouter::outputMuted(); }
QCoro::Task<QList<AudioRoute>> CallManagerConsoleCalls::availableRoutes() { return CallAudioRouter::availableRoutes(); }

void CallManagerConsoleCalls::toggleMute() {
  if (m_calls) m_calls->toggleMute();
}
QCoro::Task<> CallManagerConsoleCalls::toggleCamera() {
  if (m_calls) co_await m_calls->toggleCamera();
}
QCoro::Task<> CallManagerConsoleCalls::switchCamera() {
  if (m_calls) co_await m_calls->switchCamera();
}
QCoro::Task<bool> CallManagerConsoleCalls::setVoiceIsolation(bool on) {
  if (!m_calls) co_return false;
  const bool now = co_await m_calls->setVoiceIsolation(on);
  co_return now;
}
bool CallManagerConsoleCalls::toggleOutputMute() { return m_calls ? m_calls->toggleOutputMute() : CallAudioRouter::outputMuted(); }
QCoro::Task<> CallManagerConsoleCalls::setAudioRoute(AudioRoute route) {
  if (m_calls) co_await m_calls->setAudioRoute(route);
}
QCoro::Task<> CallManagerConsoleCalls::toggleSpeaker() {
  if (m_calls) co_await m_calls->toggleSpeaker();
}
QCoro::Task<> CallManagerConsoleCalls::sendReaction(QString sticker) {
  if (m_calls) co_await m_calls->sendReaction(std::move(sticker));
}
bool CallManagerConsoleCalls::canShareScreen() const { return m_calls && m_calls->canShareScreen(); }
QCoro::Task<QList<ScreenCaptureSource>> CallManagerConsoleCalls::listScreenSources() {
  if (!m_calls) co_return QList<ScreenCaptureSource>();
  const QList<ScreenCaptureSource> sources = co_await m_calls->listScreenSources();
  co_return sources;
}
ScreenSourceEvents* CallManagerConsoleCalls::screenSourceEvents() { return m_calls ? m_calls->screenSourceEvents() : nullptr; }
QCoro::Task<> CallManagerConsoleCalls::startScreenShare(std::optional<QString> sourceId) {
  if (m_calls) co_await m_calls->startScreenShare(std::move(sourceId));
}
QCoro::Task<> CallManagerConsoleCalls::switchScreenSource(QString sourceId) {
  if (m_calls) co_await m_calls->switchScreenSource(std::move(sourceId));
}
QCoro::Task<> CallManagerConsoleCalls::toggleScreenShare() {
  if (m_calls) co_await m_calls->toggleScreenShare();
}
QCoro::Task<std::optional<QString>> CallManagerConsoleCalls::openAssistantRoom() {
  if (!m_calls) co_return std::nullopt;
  const std::optional<QString> room = co_await m_calls->openAssistantRoom();
  co_return room;
}
QCoro::Task<> CallManagerConsoleCalls::abandonAssistantRoom(QString roomId) {
  if (m_calls) co_await m_calls->abandonAssistantRoom(std::move(roomId));
}
QCoro::Task<bool> CallManagerConsoleCalls::escalateForAssistant(QString roomId) {
  if (!m_calls) co_return false;
  const bool moved = co_await m_calls->escalateForAssistant(std::move(roomId));
  co_return moved;
}

MultiCamCalls CallManagerConsoleCalls::multiCam() { return MultiCamCalls::ofCallManager(); }

MultiCamCalls MultiCamCalls::ofCallManager() {
  MultiCamCalls calls;
  QPointer<CallManager> manager = AccountSession::current().isSignedIn() ? &CallManager::instance() : nullptr;
  calls.listCameras = [manager]() -> QCoro::Task<QList<CameraOption>> {
    if (!manager) co_return QList<CameraOption>();
    const QList<CameraOption> cameras = co_await manager->listCameras();
    co_return cameras;
  };
  calls.sentLabels = [manager] {
    QStringList labels;
    if (manager)
      for (const MultiCamLabel& l : manager->localMultiCamState().labels) labels.append(l.label);
    return labels;
  };
  calls.startMultiCamera = [manager](QStringList ids) -> QCoro::Task<bool> {
    if (!manager) co_return false;
    const bool sending = co_await manager->startMultiCamera(std::move(ids));
    co_return sending;
  };
  calls.stopMultiCamera = [manager]() -> QCoro::Task<> {
    if (manager) co_await manager->stopMultiCamera();
  };
  calls.switchCamera = [manager]() -> QCoro::Task<> {
    if (manager) co_await manager->switchCamera();
  };
  calls.tracksOf = [manager](const QString& sender) {
    if (!manager) return QList<CallMediaTrack>();
    if (sender == QLatin1String(MultiCamViewerController::selfId)) return manager->localVideoTracks();
    // A group participant by id; the one-to-one peer is the call's remote stream.
    return manager->remoteVideoTracksFor(manager->groupTransport() ? std::optional<QString>(sender) : std::nullopt);
  };
  calls.labelsOf = [manager](const QString& sender) {
    QStringList labels;
    if (!manager) return labels;
    const MultiCamState state = sender == QLatin1String(MultiCamViewerController::selfId)
                                    ? manager->localMultiCamState()
                                    : manager->remoteMultiCamStateFor(sender);
    for (const MultiCamLabel& l : state.labels) labels.append(l.label);
    return labels;
  };
  calls.callLive = [manager] { return manager && manager->isCallLive(); };
  calls.changes = manager.data();
  calls.showMessage = [](const QString& text) { MessageService::show(text); };
  return calls;
}
