/*
 * Turns the state of one call into what the console displays, and taps into requests on the call
 * port. The getters compute their answers from that port on demand, mixed with a few local
 * choices; changed() tells the view to read them again. start() subscribes to the call, the
 * assistant seat, the background effects and the audio route, and dispose() undoes this. Actions
 * that open something are coroutines of one shape: stop the auto-hide, await a port, check that
 * the controller survived, then restart the auto-hide. Ports may be left empty, so each is tested
 * before it is called.
 */
#include "features/calls/presentation/widgets/call_console_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/sticker_usage_store.h"
#include "features/calls/presentation/widgets/call_manager_assistant_adapters.h"
#include "features/calls/presentation/widgets/call_status_texts.h"
#include "l10n/keys/app.h"
#include "l10n/keys/call.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// One enabled track is enough. A missing stream and a stream without video tracks both count as no
// video.
bool hasEnabledVideo(const std::optional<CallMediaStream>& stream) {
  if (!stream) return false;
  return std::any_of(stream->videoTracks.begin(), stream->videoTracks.end(), [](const CallMediaTrack& t) { return t.enabled; });
}

const AppLocalizations& consoleTexts() { return AppLocalizationScope::instance().current(nullptr); }

QStringList labelsOf(const MultiCamState& state) {
  QStringList out;
  for (const MultiCamLabel& l : state.labels) out.append(l.label);
  return out;
}

}  // namespace

const QStringList& HalvixCallConsoleController::quickReactions() {
  // Built on the first call and kept for the life of the program, so returning a reference is
  // sound. The heart carries U+FE0F, the selector that asks for its emoji form instead of the
  // plain text glyph.
  static const QStringList reactions{QStringLiteral("\U0001F44D"), QStringLiteral("\U00002764\U0000FE0F"),
                                     QStringLiteral("\U0001F602"), QStringLiteral("\U0001F62E"),
                                     QStringLiteral("\U0001F622")};
  return reactions;
}

// The labels are localization keys, not finished text, so this one static list is not tied to a
// language.
const QList<CallBackgroundPreset>& HalvixCallConsoleController::backgroundPresets() {
  static const QList<CallBackgroundPreset> presets{
      {QStringLiteral("Aurora"), QStringLiteral("assets/call_backgrounds/aurora.jpg"), tx::callUiEffectsAurora},
      {QStringLiteral("Studio"), QStringLiteral("assets/call_backgrounds/studio.jpg"), tx::callUiEffectsStudio},
      {QStringLiteral("Office"), QStringLiteral("assets/call_backgrounds/office.jpg"), tx::callUiEffectsOffice},
      {QStringLiteral("Beach"), QStringLiteral("assets/call_backgrounds/beach.jpg"), tx::callUiEffectsBeach}};
  return presets;
}

// The callbacks given to m_controls read m_mounted, m_calls and m_ports each time they run, so
// ports set after construction still count. With no focus port the answer is that no control has
// the keyboard.
HalvixCallConsoleController::HalvixCallConsoleController(std::unique_ptr<CallConsoleCalls> calls, QString remoteName,
                                                         QObject* parent)
    : QObject(parent),
      m_calls(std::move(calls)),
      m_remoteName(std::move(remoteName)),
      m_controls(
          hideAfter, this, [this] { return m_mounted && m_calls->phase() == CallPhase::inCall; },
          [this](bool) { Q_EMIT changed(); },
          [this] { return m_ports.controlHasFocus && m_ports.controlHasFocus(); }) {}

HalvixCallConsoleController::~HalvixCallConsoleController() { dispose(); }

// Runs once; a repeated call returns at m_started, so no signal is connected twice.
void HalvixCallConsoleController::start() {
  if (m_started) return;
  m_started = true;
  // The call's own main-view choice is taken over here, so a console opened again on a running
  // call begins with the same picture. Without that notifier the default, false, stays.
  if (ValueNotifier<bool>* selfMain = m_calls->selfViewMain()) m_selfFullscreen = selfMain->value();
  if (ChangeNotifier* changes = m_calls->changes())
    m_watches.append(connect(changes, &ChangeNotifier::changed, this, [this] { onCall(); }));
  // Must come before the next check: the seat has to exist before its changes can be watched. With
  // no assistant offered, the console runs without that subscription.
  ensureAssistant();
  if (m_assistant)
    m_watches.append(connect(&m_assistant->changes(), &ChangeNotifier::changed, this, [this] { onCall(); }));
  m_watches.append(connect(&CallBackgroundController::instance().stateNotifier(), &ChangeNotifier::changed, this,
                           [this] { onCall(); }));
  if (auto* moved = m_calls->audioRouteMoved())
    m_watches.append(connect(moved, &ChangeNotifier::changed, this, [this] { onAudioRouteMoved(); }));
  m_controls.schedule();
}

// Safe to repeat: the destructor calls it too, and the second run stops at m_mounted. The flag
// falls first, so from then on onCall() emits nothing and coroutines that resume later leave at
// their mounted check.
void HalvixCallConsoleController::dispose() {
  if (!m_mounted) return;
  m_mounted = false;
  for (const auto& watch : std::as_const(m_watches)) disconnect(watch);
  m_watches.clear();
  if (m_assistant) m_assistant->dispose();
  m_controls.cancel();
}

void HalvixCallConsoleController::onCall() {
  if (m_mounted) Q_EMIT changed();
}

void HalvixCallConsoleController::onAudioRouteMoved() {
  auto* moved = m_calls->audioRouteMoved();
  // An empty value means there is no move to report. This also ends a nested call, should the
  // reset below signal the same notifier again.
  if (!moved || !moved->value() || !m_mounted) return;
  // Clearing the value consumes the event, so one move gives at most one message. It is consumed
  // even when the page has no place for a snack bar.
  moved->setValue(std::nullopt);
  if (m_ports.hasSnackBarHost && m_ports.hasSnackBarHost()) show(consoleTexts().text(tx::callAudioRouteMovedToEarpiece));
}

void HalvixCallConsoleController::show(const QString& text) {
  if (m_mounted && m_ports.showMessage) m_ports.showMessage(text);
}

// Does nothing once a seat exists. If seat() gave none, a later call tries again, which is why
// onAssistantTap() calls this too. The seat is given references to both adapters, so they are made
// first; as members declared before it, they are also destroyed after it.
void HalvixCallConsoleController::ensureAssistant() {
  if (m_assistant) return;
  m_assistantAudio = std::make_unique<ConsoleAssistantAudio>(*m_calls);
  m_assistantRoom = std::make_unique<ConsoleAssistantRoom>(*m_calls);
  m_assistant = CallAssistant::current().seat(*m_assistantAudio, *m_assistantRoom);
}

// --- what the call shows

bool HalvixCallConsoleController::remoteHasVideo() const {
  // The paused flag wins over the tracks: a remote track may still be marked enabled while the
  // peer's video is paused.
  return !m_calls->remoteVideoPaused() && hasEnabledVideo(m_calls->remoteStream());
}

bool HalvixCallConsoleController::localHasVideo() const {
  return hasEnabledVideo(m_calls->localStream()) && !m_calls->cameraOff();
}

// The order decides: a screen shared by the peer always takes the main place, then my own camera
// while the call is not yet answered, and only then the user's choice. The first two leave
// m_selfFullscreen untouched, so the choice applies again when they end.
bool HalvixCallConsoleController::showSelfMain() const {
  if (m_calls->remoteScreenSharing()) return false;
  const CallPhase phase = m_calls->phase();
  if (phase == CallPhase::calling || phase == CallPhase::ringing) return true;
  return m_selfFullscreen;
}

std::optional<CallQuality> HalvixCallConsoleController::quality() const {
  if (m_calls->phase() != CallPhase::inCall) return std::nullopt;
  const std::optional<CallQuality> grade = m_calls->qualityGrade();
  // An unknown grade becomes none, so callers have a single "nothing to show" case and the quality
  // pill stays away.
  if (!grade || *grade == CallQuality::unknown) return std::nullopt;
  return grade;
}

// The restart that follows a drop sets a status of its own; the media is
// still down until the connection comes back, and the banner says so.
bool HalvixCallConsoleController::isReconnecting() const {
  // This text is matched whatever the phase; an interruption of the media counts only in call.
  if (m_calls->status().trimmed() == QStringLiteral("Reconnecting\u2026")) return true;
  return m_calls->phase() == CallPhase::inCall && m_calls->mediaInterrupted();
}

QString HalvixCallConsoleController::timerText(int seconds) {
  // A negative duration shows as 00:00. Minutes are not wrapped into hours: 4503 seconds give 4503
  // / 60 = 75 and 4503 % 60 = 3, so "75:03".
  const int s = std::max(0, seconds);
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

QString HalvixCallConsoleController::statusLine() const {
  const CallPhase phase = m_calls->phase();
  // From the first full second in call the timer hides any status text. At second 0 a status still
  // shows if there is one; otherwise the last line gives "00:00". Outside a call an empty status
  // falls back to the connecting text.
  if (phase == CallPhase::inCall && m_calls->durationSeconds() >= 1) return timer();
  const QString status = m_calls->status().trimmed();
  if (!status.isEmpty()) return CallStatusTexts::shown(consoleTexts(), status);
  if (phase != CallPhase::inCall) return consoleTexts().text(tx::appLockCallConnecting);
  return timer();
}

bool HalvixCallConsoleController::showsConnectionBanner() const {
  // quality() may be empty, and an empty optional never equals poor, so no separate test is
  // needed.
  return isReconnecting() || quality() == CallQuality::poor;
}

bool HalvixCallConsoleController::screenShareLayout() const {
  // My own share is enough by itself, while the peer's also needs its stream: until that arrives
  // there is no picture to lay out.
  return m_calls->screenSharing() || (m_calls->remoteScreenSharing() && m_calls->remoteScreenStream().has_value());
}

CallConsoleCameras HalvixCallConsoleController::mainCameras() const {
  const bool mine = showSelfMain();
  const MultiCamState state = mine ? m_calls->localMultiCam() : m_calls->remoteMultiCam();
  CallConsoleCameras out{mine ? m_calls->localVideoTracks() : m_calls->remoteVideoTracks(), labelsOf(state)};
  // A tile needs both two cameras announced in the state and two tracks present. With count 2 but
  // one track so far, the picture stays single. A screen share on either side also keeps it
  // single.
  out.multi = state.count >= 2 && out.tracks.size() >= 2 && !m_calls->screenSharing() && !m_calls->remoteScreenSharing();
  return out;
}

CallConsoleCameras HalvixCallConsoleController::pipCameras() const {
  // The card shows whichever side the main picture does not, so this is the negation of
  // mainCameras(). Here only my own share turns the tile off.
  const bool mine = !showSelfMain();
  const MultiCamState state = mine ? m_calls->localMultiCam() : m_calls->remoteMultiCam();
  CallConsoleCameras out{mine ? m_calls->localVideoTracks() : m_calls->remoteVideoTracks(), labelsOf(state)};
  out.multi = state.count >= 2 && out.tracks.size() >= 2 && !m_calls->screenSharing();
  return out;
}

// --- the card

bool HalvixCallConsoleController::showsSideButtons() const {
  // Beside my own camera only, while the controls show and nobody shares.
  return m_controls.visible() && !showSelfMain() && !m_calls->remoteScreenSharing() && !screenShareLayout() &&
         pipHasVideo() && !m_card.tucked();
}

// --- choices

void HalvixCallConsoleController::toggleSelfFullscreen() {
  m_selfFullscreen = !m_selfFullscreen;
  Q_EMIT changed();
  // Written back to the call so that the choice outlives this console; start() reads it from
  // there.
  if (ValueNotifier<bool>* selfMain = m_calls->selfViewMain()) selfMain->setValue(m_selfFullscreen);
}

void HalvixCallConsoleController::toggleScreenPrimary() {
  m_screenPrimary = !m_screenPrimary;
  Q_EMIT changed();
}

// --- the controls

void HalvixCallConsoleController::toggleCamera() {
  // Not awaited: what a failure does is the call's.
  fireAndForget(m_calls->toggleCamera(), QStringLiteral("call.console.camera"));
  // Every use of a control restarts the hide countdown.
  m_controls.schedule();
}

void HalvixCallConsoleController::toggleMute() {
  m_calls->toggleMute();
  m_controls.schedule();
}

QCoro::Task<> HalvixCallConsoleController::safeSwitchCamera() {
  // A QPointer becomes null when the controller is destroyed, so after the await it tells whether
  // members may still be touched.
  const QPointer<HalvixCallConsoleController> self(this);
  try {
    co_await m_calls->switchCamera();
  } catch (...) {
    // The user is told below; the camera stays as it was.
    if (self) self->show(consoleTexts().text(tx::callUiSwitchCameraFailed));
  }
}

bool HalvixCallConsoleController::assistantBusy() const { return m_assistant && m_assistant->busy(); }

QCoro::Task<> HalvixCallConsoleController::onAssistantTap() {
  // A tap while the assistant is busy only keeps the controls up longer; no second join sheet
  // opens.
  if (assistantBusy()) {
    m_controls.schedule();
    co_return;
  }
  const QPointer<HalvixCallConsoleController> self(this);
  // Like every sheet, the join sheet keeps the controls up while it is open,
  // so they do not fade under it and the next tap after it is not spent
  // bringing them back.
  m_controls.cancel();
  std::optional<AiGroupJoinChoice> choice;
  if (m_ports.joinSheet) choice = co_await m_ports.joinSheet();
  // The sheet can stay open for long, and the call may end under it. This check comes before any
  // member is used, and is repeated after the next await.
  if (!self || !self->m_mounted) co_return;
  self->m_controls.schedule();
  // No choice means the sheet was dismissed or no port is set; nothing is asked of the assistant.
  if (!choice) co_return;
  ensureAssistant();
  if (!m_assistant) co_return;
  const AiOneToOneAdmission admission = co_await m_assistant->add(choice->floor, choice->instruction);
  if (!self || !self->m_mounted) co_return;
  // A refusal without a reason code passes an empty code on to the label lookup.
  if (!admission.admitted) self->show(aiCallBlockedLabel(consoleTexts(), admission.reasonCode.value_or(QString())));
}

// --- sheets

QCoro::Task<> HalvixCallConsoleController::openSheet(CallConsoleSheet sheet) {
  // This sheet needs its routes fetched before it opens, so it takes its own path, which also
  // handles the auto-hide.
  if (sheet == CallConsoleSheet::audioRoute) {
    co_await openAudioRouteSheet();
    co_return;
  }
  const QPointer<HalvixCallConsoleController> self(this);
  m_controls.cancel();
  if (m_ports.openSheet) co_await m_ports.openSheet(sheet);
  if (self && self->m_mounted) self->m_controls.schedule();
}

QCoro::Task<> HalvixCallConsoleController::openAudioRouteSheet() {
  const QPointer<HalvixCallConsoleController> self(this);
  m_controls.cancel();
  const QList<AudioRoute> routes = co_await m_calls->availableRoutes();
  if (!self || !self->m_mounted) co_return;
  // Stored before the sheet opens, because the sheet reads the list through routes().
  m_routes = routes;
  if (m_ports.openSheet) co_await m_ports.openSheet(CallConsoleSheet::audioRoute);
  if (self && self->m_mounted) self->m_controls.schedule();
}

QCoro::Task<> HalvixCallConsoleController::chooseRoute(AudioRoute route) { co_await m_calls->setAudioRoute(route); }

void HalvixCallConsoleController::toggleOutputMute() {
  m_calls->toggleOutputMute();
  Q_EMIT changed();
}

void HalvixCallConsoleController::sendReaction(const QString& sticker) {
  if (!m_mounted || sticker.isEmpty()) return;
  // The reaction plays locally at once, without waiting for the send below to succeed.
  m_reactions.play(sticker);
  if (m_ports.haptic) m_ports.haptic();
  fireAndForget(m_calls->sendReaction(sticker), QStringLiteral("call.console.reaction"));
  // The sticker is passed by value, so the coroutine frame keeps its own copy after this method
  // returns. The lambda captures nothing, because its closure is gone by the end of this statement
  // while the coroutine may still be running.
  fireAndForget(
      [](QString s) -> QCoro::Task<> { (void)co_await StickerUsageStore::instance().record(std::move(s)); }(sticker),
      QStringLiteral("call.console.stickerUsage"));
}

QCoro::Task<> HalvixCallConsoleController::openStickerPicker() {
  const QPointer<HalvixCallConsoleController> self(this);
  m_controls.cancel();
  std::optional<QString> sticker;
  if (m_ports.pickSticker) sticker = co_await m_ports.pickSticker();
  if (!self) co_return;
  // sendReaction() does its own mounted and empty checks, so only existence is tested before this.
  if (sticker) self->sendReaction(*sticker);
  if (self->m_mounted) self->m_controls.schedule();
}

QCoro::Task<> HalvixCallConsoleController::openMultiCameraPicker() {
  const QPointer<HalvixCallConsoleController> self(this);
  m_controls.cancel();
  if (m_ports.openMultiCameraPicker) co_await m_ports.openMultiCameraPicker();
  if (self && self->m_mounted) self->m_controls.schedule();
}

QCoro::Task<> HalvixCallConsoleController::openMultiCamViewer(int index, bool mine) {
  const QPointer<HalvixCallConsoleController> self(this);
  m_controls.cancel();
  CallConsoleViewerRequest request;
  // Own cameras have no peer id, so the viewer's fixed self id stands for them.
  request.senderId = mine ? QString::fromLatin1(MultiCamViewerController::selfId) : m_calls->peerId();
  request.title = mine ? consoleTexts().text(tx::callUiYourCameras) : m_remoteName;
  request.mine = mine;
  request.index = index;
  if (m_ports.openMultiCamViewer) co_await m_ports.openMultiCamViewer(request);
  if (self && self->m_mounted) self->m_controls.schedule();
}

QCoro::Task<> HalvixCallConsoleController::pickBackgroundPhoto() {
  const QPointer<HalvixCallConsoleController> self(this);
  std::optional<QString> path;
  bool failed = false;
  try {
    if (m_ports.pickPhoto) path = co_await m_ports.pickPhoto();
  } catch (...) {
    // The user is told below; the effect stays as it was.
    failed = true;
  }
  // Checked after the try block, so both outcomes, a picture and a failure, pass the same test. An
  // empty path without a failure is a cancelled pick and leaves the effect alone.
  if (!self) co_return;
  if (failed) {
    self->show(consoleTexts().text(tx::callUiPhotoFailed));
    co_return;
  }
  if (path) CallBackgroundController::instance().setImage(*path);
}
