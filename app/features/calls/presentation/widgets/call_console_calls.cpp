/*
 * Answers the console from the account's call manager and passes its requests on. Most members
 * check the manager, or an object reached through it, and fall back to an idle, empty or null
 * answer, so the console can ask at any time, even with no call. Requests that take time are
 * coroutines which fetch the object they need first and then await it. The second half builds the
 * multi-camera picker's functions, which hold the manager on their own and do not depend on this
 * object's lifetime.
 */
#include "features/calls/presentation/widgets/call_console_calls.h"

#include "core/app_root/account_session.h"
#include "core/shared/services/message_service.h"
#include "features/calls/services/call_current.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_screen_share.h"

// The sign-in is looked at once, here. An object made while signed out keeps a null manager and
// gives the fallback answers for its whole life.
CallManagerConsoleCalls::CallManagerConsoleCalls() {
  if (AccountSession::current().isSignedIn()) m_calls = &CallManager::instance();
}

namespace {

// A shared screen's thumbnails in the source picker.
constexpr QSize sourceThumbnail(320, 180);

}  // namespace

// Null both without a manager and when the manager has no one-to-one call, so callers need only
// one check.
Call* CallManagerConsoleCalls::call() const { return m_calls ? m_calls->call() : nullptr; }

CallPhase CallManagerConsoleCalls::phase() const { return m_calls ? m_calls->phase() : CallPhase::idle; }
QString CallManagerConsoleCalls::status() const { return m_calls ? m_calls->statusMessage() : QString(); }
// Interrupted means that the call's link currently holds a disconnect guard.
bool CallManagerConsoleCalls::mediaInterrupted() const { return call() && call()->link().hasDisconnectGuard(); }
int CallManagerConsoleCalls::durationSeconds() const {
  const CallProgress* progress = CurrentCall::progress(m_calls);
  return progress ? progress->durationSeconds() : 0;
}
QString CallManagerConsoleCalls::peerId() const { return m_calls ? m_calls->peerUserId() : QString(); }
bool CallManagerConsoleCalls::micMuted() const { return CurrentCall::micMuted(m_calls); }
// Either source is enough: the current call's camera state or the media's own localVideoOff flag.
bool CallManagerConsoleCalls::cameraOff() const {
  return CurrentCall::cameraOff(m_calls) || (m_calls && m_calls->media().localVideoOff);
}
bool CallManagerConsoleCalls::voiceIsolation() const { return m_calls && m_calls->devices().voiceIsolation(); }
bool CallManagerConsoleCalls::screenSharing() const { return m_calls && m_calls->media().isScreenSharing; }
std::optional<QString> CallManagerConsoleCalls::screenSourceId() const {
  const CallScreenShare* share = CurrentCall::screenShare(m_calls);
  return share ? share->sourceId() : std::nullopt;
}
bool CallManagerConsoleCalls::remoteScreenSharing() const { return m_calls && m_calls->media().remoteScreenSharing; }
std::optional<CallMediaStream> CallManagerConsoleCalls::remoteScreenStream() const {
  return m_calls ? m_calls->media().remoteScreenStream : std::nullopt;
}
bool CallManagerConsoleCalls::remoteVideoPaused() const { return m_calls && m_calls->media().remoteVideoPaused; }
std::optional<CallMediaStream> CallManagerConsoleCalls::localStream() const {
  return m_calls ? m_calls->media().localStream : std::nullopt;
}
std::optional<CallMediaStream> CallManagerConsoleCalls::remoteStream() const {
  return m_calls ? m_calls->media().remoteStream : std::nullopt;
}
QList<CallMediaTrack> CallManagerConsoleCalls::localVideoTracks() const { return CurrentCall::localVideoTracks(m_calls); }
// No sender id is passed, which stands for the one-to-one peer; a group participant would be asked
// for by id, as tracksOf does below.
QList<CallMediaTrack> CallManagerConsoleCalls::remoteVideoTracks() const {
  return CurrentCall::remoteVideoTracks(m_calls, std::nullopt);
}
MultiCamState CallManagerConsoleCalls::localMultiCam() const { return CurrentCall::localMultiCam(m_calls); }
MultiCamState CallManagerConsoleCalls::remoteMultiCam() const {
  return CurrentCall::remoteMultiCam(m_calls, std::nullopt);
}
// No statistics yet means no grade, which differs from a bad grade.
std::optional<CallQuality> CallManagerConsoleCalls::qualityGrade() const {
  const std::optional<CallQualityStats> stats = CurrentCall::qualityStats(m_calls);
  if (!stats) return std::nullopt;
  return stats->grade;
}
// The notifier belongs to the call, so it has to be fetched again when another call takes its
// place.
ValueNotifier<bool>* CallManagerConsoleCalls::selfViewMain() { return call() ? &call()->selfViewMain() : nullptr; }
ValueNotifier<std::optional<AudioRoute>>* CallManagerConsoleCalls::audioRouteMoved() {
  return m_calls ? &m_calls->devices().audioRoute() : nullptr;
}
ValueNotifier<std::optional<CallReaction>>* CallManagerConsoleCalls::lastReaction() {
  return m_calls ? &m_calls->reactions().last() : nullptr;
}
// Asks the router directly, so the route is known without a manager too.
AudioRoute CallManagerConsoleCalls::currentRoute() const { return CallAudioRouter::currentRoute(); }
bool CallManagerConsoleCalls::outputMuted() const { return m_calls && m_calls->devices().outputMuted(); }
QCoro::Task<QList<AudioRoute>> CallManagerConsoleCalls::availableRoutes() { return CallAudioRouter::availableRoutes(); }

void CallManagerConsoleCalls::toggleMute() {
  if (Call* current = call()) current->toggleMute();
}
// Looks up the call when the request is made; without one the task finishes at once and nothing is
// toggled.
QCoro::Task<> CallManagerConsoleCalls::toggleCamera() {
  if (QPointer<Call> current = call()) co_await current->toggleCamera();
}
QCoro::Task<> CallManagerConsoleCalls::switchCamera() {
  if (QPointer<Call> current = call()) co_await current->switchCamera();
}
// The answer is the one the devices give back, not an echo of `on`.
QCoro::Task<bool> CallManagerConsoleCalls::setVoiceIsolation(bool on) {
  if (!m_calls) co_return false;
  const bool now = co_await m_calls->devices().setVoiceIsolation(on);
  co_return now;
}
// Without a manager nothing is toggled and the answer is false.
bool CallManagerConsoleCalls::toggleOutputMute() { return m_calls && m_calls->devices().toggleOutputMute(); }
// The devices handle the route when there is a manager; otherwise the router is set directly, so
// the choice still takes effect.
QCoro::Task<> CallManagerConsoleCalls::setAudioRoute(AudioRoute route) {
  if (m_calls)
    co_await m_calls->devices().setAudioRoute(route);
  else
    CallAudioRouter::setRoute(route);
}
// Without a manager the toggle is worked out here: earpiece if the speaker is active, speaker in
// every other case, so from a headset it goes to the speaker.
QCoro::Task<> CallManagerConsoleCalls::toggleSpeaker() {
  if (m_calls)
    co_await m_calls->devices().toggleSpeaker();
  else
    CallAudioRouter::setRoute(CallAudioRouter::speakerActive() ? AudioRoute::earpiece : AudioRoute::speaker);
}
QCoro::Task<> CallManagerConsoleCalls::sendReaction(QString sticker) {
  if (m_calls) co_await m_calls->reactions().send(std::move(sticker));
}
bool CallManagerConsoleCalls::canShareScreen() const {
  const CallScreenShare* share = CurrentCall::screenShare(m_calls);
  return share && share->canShare();
}
// An empty list stands for "no screen share to ask" as well as for "no sources found".
QCoro::Task<QList<ScreenCaptureSource>> CallManagerConsoleCalls::listScreenSources() {
  QPointer<CallScreenShare> share = CurrentCall::screenShare(m_calls);
  if (!share) co_return QList<ScreenCaptureSource>();
  const QList<ScreenCaptureSource> sources = co_await share->listSources(sourceThumbnail);
  co_return sources;
}
ScreenSourceEvents* CallManagerConsoleCalls::screenSourceEvents() {
  const CallScreenShare* share = CurrentCall::screenShare(m_calls);
  return share ? share->events() : nullptr;
}
// Throws when there is no screen share, where switching and toggling below quietly do nothing. The
// exception is kept in the task and reaches the caller at its co_await.
QCoro::Task<> CallManagerConsoleCalls::startScreenShare(std::optional<QString> sourceId) {
  QPointer<CallScreenShare> share = CurrentCall::screenShare(m_calls);
  if (!share) throw CallUnavailableError();
  co_await share->start(std::move(sourceId));
}
QCoro::Task<> CallManagerConsoleCalls::switchScreenSource(QString sourceId) {
  if (QPointer<CallScreenShare> share = CurrentCall::screenShare(m_calls)) co_await share->switchTo(std::move(sourceId));
}
QCoro::Task<> CallManagerConsoleCalls::toggleScreenShare() {
  if (QPointer<CallScreenShare> share = CurrentCall::screenShare(m_calls)) co_await share->toggle();
}
// Nullopt comes back without a manager, or when the groups service itself gives no room.
QCoro::Task<std::optional<QString>> CallManagerConsoleCalls::openAssistantRoom() {
  if (!m_calls) co_return std::nullopt;
  const std::optional<QString> room = co_await m_calls->groups().openAssistantRoom();
  co_return room;
}
QCoro::Task<> CallManagerConsoleCalls::abandonAssistantRoom(QString roomId) {
  if (m_calls) co_await m_calls->groups().abandonAssistantRoom(std::move(roomId));
}
QCoro::Task<bool> CallManagerConsoleCalls::escalateForAssistant(QString roomId) {
  if (!m_calls) co_return false;
  const bool moved = co_await m_calls->groups().escalateForAssistant(std::move(roomId));
  co_return moved;
}

// Does not use m_calls: the sign-in is checked anew on each call, so the result can have a manager
// even if this object has none.
MultiCamCalls CallManagerConsoleCalls::multiCam() { return MultiCamCalls::ofCallManager(); }

// Each function captures a QPointer to the manager and looks up the current call when it runs, so
// the set outlives a change of call and turns to empty answers if the manager is destroyed.
MultiCamCalls MultiCamCalls::ofCallManager() {
  MultiCamCalls calls;
  QPointer<CallManager> manager = AccountSession::current().isSignedIn() ? &CallManager::instance() : nullptr;
  // A captured value lives in the lambda's object, not in the coroutine's frame. That is why
  // `manager` is used only before the first co_await here and in the coroutines below, and
  // `cameras` is a local that stays valid across the wait.
  calls.listCameras = [manager]() -> QCoro::Task<QList<CameraOption>> {
    QPointer<CallExtraCameras> cameras = CurrentCall::cameras(manager);
    if (!cameras) co_return QList<CameraOption>();
    const QList<CameraOption> listed = co_await cameras->list();
    co_return listed;
  };
  calls.sentLabels = [manager] {
    QStringList labels;
    for (const MultiCamLabel& l : CurrentCall::localMultiCam(manager).labels) labels.append(l.label);
    return labels;
  };
  calls.startMultiCamera = [manager](QStringList ids) -> QCoro::Task<bool> {
    QPointer<CallExtraCameras> cameras = CurrentCall::cameras(manager);
    if (!cameras) co_return false;
    const bool sending = co_await cameras->start(std::move(ids));
    co_return sending;
  };
  calls.stopMultiCamera = [manager]() -> QCoro::Task<> {
    if (QPointer<CallExtraCameras> cameras = CurrentCall::cameras(manager)) co_await cameras->stop();
  };
  // A group call comes first; the one-to-one call is switched only when there is no group.
  calls.switchCamera = [manager]() -> QCoro::Task<> {
    if (!manager) co_return;
    if (QPointer<GroupCall> group = manager->groupCall())
      co_await group->switchCamera();
    else if (QPointer<Call> call = manager->call())
      co_await call->switchCamera();
  };
  calls.tracksOf = [manager](const QString& sender) {
    if (sender == QLatin1String(MultiCamViewerController::selfId)) return CurrentCall::localVideoTracks(manager);
    // A group participant by id; the one-to-one peer is the call's remote stream.
    const bool inGroup = manager && manager->groupCall() && manager->groupCall()->transport();
    // The id is passed only when the group call has a transport. Before that, or without a group,
    // any sender other than self yields the one-to-one peer's tracks.
    return CurrentCall::remoteVideoTracks(manager, inGroup ? std::optional<QString>(sender) : std::nullopt);
  };
  // Unlike tracksOf, this passes the sender's id in every case and leaves it to remoteMultiCam to
  // tell group from one-to-one.
  calls.labelsOf = [manager](const QString& sender) {
    QStringList labels;
    if (!manager) return labels;
    const MultiCamState state = sender == QLatin1String(MultiCamViewerController::selfId)
                                    ? CurrentCall::localMultiCam(manager)
                                    : CurrentCall::remoteMultiCam(manager, sender);
    for (const MultiCamLabel& l : state.labels) labels.append(l.label);
    return labels;
  };
  calls.callLive = [manager] { return manager && manager->isCallLive(); };
  // Null when signed out, so whoever listens has to check it first.
  calls.changes = manager.data();
  calls.showMessage = [](const QString& text) { MessageService::show(text); };
  return calls;
}
