/*
 * Drives the call surface of the Messages screen: it follows the call manager, the push bridge and
 * the app's lifecycle, keeps the page flags and feeds media streams to video renderers. start()
 * makes the connections, handleCallUpdate() turns each change of the call into flags, follow-ups
 * and bindings, and dispose() ends it all. Three fixed renderers serve the local, remote and
 * shared-screen pictures, and group calls add more per participant. m_signatures remembers what
 * each renderer last took, so a repeated update does not bind the same tracks again. Coroutines
 * that touch the controller after a wait first check a guarded pointer.
 */
#include "features/messages/presentation/controller/call_surface_controller.h"

#include "core/observability/app_errors.h"
#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_api.h"
#include "features/calls/services/call_history_log.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/call_values.h"
#include "core/shared/models/dm_roster_stability.h"
#include "l10n/keys/call.h"
#include "l10n/keys/msg.h"
#include "platform/app_lifecycle.h"

#include <QMetaObject>
#include <QSet>

#include <exception>
#include <utility>

namespace {

const AppLocalizations& surfaceTexts() { return AppLocalizationScope::instance().current(nullptr); }

// A stream whose video tracks are all disabled counts as having no video, so it does not use up
// the single nudge that handleCallUpdate() gives each side per call.
bool hasEnabledVideo(const std::optional<CallMediaStream>& stream) {
  if (!stream) return false;
  for (const CallMediaTrack& track : stream->videoTracks)
    if (track.enabled) return true;
  return false;
}

bool isLivePhase(CallPhase phase) {
  return phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

CallSurfaceController::CallSurfaceController(QObject* parent) : QObject(parent) {
  // The ports are still empty here, so these come from CallVideoRenderers; setPorts() may replace
  // them.
  m_local = makeRenderer();
  m_remote = makeRenderer();
  m_screen = makeRenderer();
}

// dispose() returns early when it has already run, so an owner may also call it before the
// destruction.
CallSurfaceController::~CallSurfaceController() { dispose(); }

std::unique_ptr<CallVideoRenderer> CallSurfaceController::makeRenderer() const {
  if (m_ports.makeRenderer) return m_ports.makeRenderer();
  return CallVideoRenderers::make();
}

void CallSurfaceController::setPorts(Ports ports) {
  m_ports = std::move(ports);
  // The fixed renderers come from the port as well, when it makes its own. The
  // ones made at construction stay otherwise: a call page that is already up
  // draws from them.
  if (m_ports.makeRenderer) {
    // The replacements are not initialised here. Only start() does that for the fixed renderers,
    // and bindRenderer() skips one that is not initialised, so a port with its own factory has to
    // be set before start().
    m_local = makeRenderer();
    m_remote = makeRenderer();
    m_screen = makeRenderer();
  }
  // The keys are renderer addresses, which mean nothing once the renderers are replaced. Renderers
  // that were kept lose their entry as well, so their next bind takes the stream off and puts it
  // on again.
  m_signatures.clear();
}

void CallSurfaceController::start() {
  // Without a signed-in account m_started stays false, so a later call can still do the work.
  // After one success, further calls do nothing and no signal is connected twice.
  if (m_started || !AccountSession::current().isSignedIn()) return;
  m_started = true;
  CallManager& calls = CallManager::instance();
  connect(&calls.changes(), &ChangeNotifier::changed, this, [this] { handleCallUpdate(); });
  connect(&CallPushBridge::minimizedNotifier(), &ChangeNotifier::changed, this, [this] { handleMinimizedChanged(); });
  connect(&CallPushBridge::incomingCallPageRequested(), &ChangeNotifier::changed, this,
          [this] { handleIncomingCallPageRequest(); });
  // Paused or inactive while minimised: the screen is drawn again without the call's video.
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
    if (state == AppLifecycleState::paused || state == AppLifecycleState::inactive) autoDetachPip();
  });
  const QPointer<CallSurfaceController> self(this);
  // The pointer goes in as a parameter and not as a capture: a coroutine keeps its own copy of its
  // parameters, while the captures of a temporary lambda are gone once it has suspended.
  fireAndForget(
      [](QPointer<CallSurfaceController> s) -> QCoro::Task<> {
        // These raw pointers are good only while the controller lives, hence the check after each
        // wait, before the next one is used.
        for (CallVideoRenderer* r : {s->m_local.get(), s->m_remote.get(), s->m_screen.get()}) {
          co_await r->initialize();
          if (!s) co_return;
        }
        if (!s->m_mounted || !AccountSession::current().isSignedIn()) co_return;
        // A call may already be live by the time the renderers are ready. Until then
        // bindRenderer() turned its streams away, so they are bound now instead of at the next
        // call update.
        if (CallManager::instance().isCallLive()) {
          s->bindRenderer(*s->m_local, CallManager::instance().media().localStream);
          s->bindRenderer(*s->m_remote, CallManager::instance().media().remoteStream);
          s->bindScreenRenderer();
        }
      }(self),
      QStringLiteral("messages.call.renderers"));
}

void CallSurfaceController::dispose() {
  if (!m_mounted) return;
  // Set before anything is released, because late timers, queued calls and resumed coroutines test
  // this flag before they use a renderer. From here on bindRenderer() refuses and rebuild() emits
  // nothing.
  m_mounted = false;
  m_timers.clear();
  // The call page goes with this screen: left marked visible, the floating picture and
  // the way back to the console would stay hidden for the rest of the call.
  if (m_started && CallPushBridge::isCallPageVisible()) CallPushBridge::markCallPageVisible(false);
  for (CallVideoRenderer* r : {m_local.get(), m_remote.get(), m_screen.get()})
    if (r) r->dispose();
  disposeGroupRenderers();
}

void CallSurfaceController::rebuild() {
  if (m_mounted) Q_EMIT changed();
}

void CallSurfaceController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

QVariantMap CallSurfaceController::profile(const QString& userId) const {
  // No id or no port gives an empty map, whose missing keys read as empty strings, so callers go
  // on without a test of their own.
  if (userId.isEmpty() || !m_ports.profileFor) return {};
  return m_ports.profileFor(userId);
}

std::optional<QString> CallSurfaceController::cachedName(const QString& userId) const {
  if (userId.isEmpty() || !m_ports.cachedCallerName) return std::nullopt;
  return nonEmpty(m_ports.cachedCallerName(userId));
}

std::optional<QString> CallSurfaceController::nonEmpty(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

std::optional<QString> CallSurfaceController::connectionName(const QVariantMap& profile) {
  if (profile.isEmpty()) return std::nullopt;
  return nonEmpty(profile.value(QStringLiteral("firstName")).toString() + u' ' +
                  profile.value(QStringLiteral("lastName")).toString());
}

QString CallSurfaceController::personDisplayName(const QString& fallback, const QString& userId,
                                                 const std::optional<QString>& connection,
                                                 const std::optional<QString>& offerLabel,
                                                 const std::optional<QString>& email,
                                                 const std::optional<QString>& cached) {
  const QString name = bestDisplayName(cached, offerLabel, connection, email, userId);
  // An empty name and the literal "Unknown" both give way to the fallback: a translated word for
  // the incoming caller and the active peer, an empty text for groupParticipantName(), which has
  // guest names of its own.
  if (name.isEmpty() || name == u"Unknown") return fallback;
  return name;
}

// --- placing a call

QVariantMap CallSurfaceController::calleeUserMap(const QString& peerId) const {
  const QVariantMap p = profile(peerId);
  QVariantMap user{{"userId", peerId}};
  // A field the profile lacks goes in as an empty string, so these keys are present even for an
  // unknown person. Only displayName is left out when no name was remembered.
  for (const char* key : {"firstName", "lastName", "email", "pictureUrl"})
    user.insert(QLatin1String(key), p.value(QLatin1String(key)).toString());
  if (m_lastCalleeName && !m_lastCalleeName->isEmpty()) user.insert(QStringLiteral("displayName"), *m_lastCalleeName);
  return user;
}

QCoro::Task<> CallSurfaceController::refreshHistoryAfter(Millis wait) {
  const QPointer<CallSurfaceController> self(this);
  // Stands for the session in which the call took place: if the account changes during the wait,
  // the refresh is dropped instead of running for the next user.
  const SessionGuard session;
  co_await delay(wait);
  if (!self || !session) co_return;
  fireAndForget(CallHistoryStore::instance().refresh(), QStringLiteral("messages.call.history"));
}

// The id is taken by value because it is still needed after the coroutine has left its caller, as
// when the no-answer result calls again with a local variable.
QCoro::Task<> CallSurfaceController::startCall(QString peerId, bool video) {
  const QPointer<CallSurfaceController> self(this);
  try {
    CallLogCreateRequest request;
    request.peerUserId = peerId;
    const QVariantMap p = profile(peerId);
    request.peerFirstName = p.value(QStringLiteral("firstName")).toString();
    request.peerLastName = p.value(QStringLiteral("lastName")).toString();
    request.peerEmail = p.value(QStringLiteral("email")).toString();
    request.peerPictureUrl = p.value(QStringLiteral("pictureUrl")).toString();
    request.callType = video ? callLogVideoType : callLogVoiceType;
    request.startedAt = Clock::instance().nowUtc();
    // The call does not wait for its log, and a failed log is not shown.
    fireAndForget(
        [](CallLogCreateRequest body) -> QCoro::Task<> {
          try {
            (void)co_await CallApi::createCallLog(body);
          } catch (const std::exception&) {
            AppErrors::reportCaught(QStringLiteral("call_surface_controller.start_call"));
          }
        }(request),
        QStringLiteral("messages.call.log"));
    co_await CallManager::instance().startCall(peerId, video);
    if (!self) co_return;
    co_await refreshHistoryAfter(historyAfterStart);
  } catch (const std::exception& e) {
    if (self) self->show(surfaceTexts().text(tx::msgStartCallFailed, errorText(e)));
  }
}

QCoro::Task<> CallSurfaceController::showNoAnswerResult(CallUnanswered why) {
  const QPointer<CallSurfaceController> self(this);
  const CallManager& calls = CallManager::instance();
  // This runs some time after it was asked for. A new call or offer that came in between goes
  // first, and the flag is released so that a later unanswered call can bring up the result again.
  if (!m_lastCalleeId || !m_mounted || calls.isCallLive() || calls.hasPendingIncomingOffer() || !m_ports.noAnswer) {
    m_noAnswerShown = false;
    co_return;
  }
  const QString name = m_lastCalleeName && !m_lastCalleeName->trimmed().isEmpty() ? m_lastCalleeName->trimmed()
                                                                                  : surfaceTexts().text(tx::msgUnknownPerson);
  std::optional<CallNoAnswerAction> choice;
  try {
    choice = co_await m_ports.noAnswer(name, m_lastCalleeAvatar, why);
  } catch (...) {
    // Left set after a failure, the flag would keep the result away from every later unanswered
    // call.
    if (self) self->m_noAnswerShown = false;
    throw;
  }
  if (!self) co_return;
  m_noAnswerShown = false;
  if (!m_mounted || !choice || *choice == CallNoAnswerAction::cancel || !m_lastCalleeId) co_return;
  // Copied out, because handleCallUpdate() may put another person into the member during the waits
  // below, and the recording has to go to the one whose chat was opened.
  const QString peer = *m_lastCalleeId;
  const QVariantMap user = calleeUserMap(peer);
  switch (*choice) {
    case CallNoAnswerAction::callAgain:
      // Not awaited: startCall() goes on through the call set-up and the wait for the history, and
      // it shows its own failures.
      fireAndForget(startCall(peer, m_lastCallWasVideo), QStringLiteral("messages.call.again"));
      break;
    case CallNoAnswerAction::message:
      if (m_ports.openChat) co_await m_ports.openChat(user);
      break;
    case CallNoAnswerAction::voiceMessage:
      if (m_ports.openChat) co_await m_ports.openChat(user);
      // The controller may be gone once the chat has opened, so the recorder's port is reached
      // through the guarded pointer.
      if (self && self->m_mounted && self->m_ports.recordVoiceNote)
        co_await self->m_ports.recordVoiceNote(peer, voiceNoteLimitSeconds);
      break;
    case CallNoAnswerAction::videoMessage:
      if (m_ports.openChat) co_await m_ports.openChat(user);
      if (self && self->m_mounted && self->m_ports.recordVideoNote) co_await self->m_ports.recordVideoNote(peer);
      break;
    case CallNoAnswerAction::cancel:
      break;
  }
}

// --- the surface

bool CallSurfaceController::showsLiveCall() const {
  return AccountSession::current().isSignedIn() && CallManager::instance().isCallLive() && !m_callMinimized;
}

bool CallSurfaceController::shouldShowInAppIncoming() const {
  if (!AccountSession::current().isSignedIn()) return false;
  const CallManager& calls = CallManager::instance();
  const bool pending = calls.hasPendingIncomingOffer() || calls.hasPendingGroupInvite();
  // An offer that arrives during a live call is not shown here, since the live call keeps the
  // surface.
  return pending && !calls.isCallLive() && m_incomingPageVisible;
}

// Runs at every change the call manager reports, so each step has to bear repetition: transitions
// are found by comparing with m_lastPhase, and steps meant for one time keep a flag. The order
// counts. The callee is recorded before the idle step reads it, and m_lastPhase is overwritten
// only after both comparisons have used it.
void CallSurfaceController::handleCallUpdate() {
  if (!AccountSession::current().isSignedIn()) return;
  CallManager& calls = CallManager::instance();
  const CallPhase phase = calls.phase();
  const bool pending = calls.hasPendingIncomingOffer() || calls.hasPendingGroupInvite();
  // Remembers the other side while the manager still knows it, because the no-answer result needs
  // the id, name and picture when the call is already idle. Group calls and offers still waiting
  // for an answer are left out.
  if (phase != CallPhase::idle && !calls.peerUserId().isEmpty() && !calls.hasPendingIncomingOffer() &&
      !CurrentCall::groupTransport(&calls)) {
    m_lastCalleeId = calls.peerUserId();
    m_lastCalleeName = activeCallPeerName();
    m_lastCalleeAvatar = activeCallPeerAvatar();
    m_lastCallWasVideo = calls.isVideoCall();
  }
  // Only the step into idle counts. Further updates while idle neither refresh the history nor
  // repeat the message.
  if (phase == CallPhase::idle && m_lastPhase != CallPhase::idle) {
    if (m_ports.scheduleHistoryRefresh) m_ports.scheduleHistoryRefresh();
    // A call whose media never came back says so once the call screen is gone.
    if (calls.statusMessage() == CallText::connectionLost) show(surfaceTexts().text(tx::callStConnectionLost));
    // A callee in another call is said to be, with the same follow-ups.
    const bool busy = calls.statusMessage() == CallText::onAnotherCall;
    // The status is compared as text, so rewording "No answer" where the manager sets it would
    // quietly stop the result from showing.
    if ((busy || calls.statusMessage() == u"No answer") && m_lastCalleeId && !m_noAnswerShown) {
      m_noAnswerShown = true;
      const QPointer<CallSurfaceController> self(this);
      const CallUnanswered why = busy ? CallUnanswered::busy : CallUnanswered::noAnswer;
      // Put off until after the frame, or to the event loop when there is no such port, so that
      // the result does not open from inside the manager's notification.
      const auto showIt = [self, why] {
        if (self) fireAndForget(self->showNoAnswerResult(why), QStringLiteral("messages.call.noAnswer"));
      };
      if (m_ports.afterFrame)
        m_ports.afterFrame(showIt);
      else
        QMetaObject::invokeMethod(this, showIt, Qt::QueuedConnection);
    }
    // The next call starts at full size, with one nudge for each side again.
    m_callMinimized = false;
    m_remoteNudged = false;
    m_localNudged = false;
    detachFixed();
  }
  const bool connecting = phase == CallPhase::connecting || phase == CallPhase::inCall;
  const bool wasConnecting = m_lastPhase == CallPhase::connecting || m_lastPhase == CallPhase::inCall;
  // A call minimised while it was still ringing returns to full size when it starts to connect.
  // Connecting and inCall count as one state here, so a call minimised while connecting stays
  // small when it goes on to inCall.
  if (connecting && !wasConnecting && m_callMinimized) m_callMinimized = false;
  m_lastPhase = phase;
  const bool visible = isLivePhase(phase) && !m_callMinimized;
  // Computed after the resets above and written only when it differs, so the many updates of a
  // call do not set the same value again.
  if (CallPushBridge::callPageVisibleNotifier().value() != visible) CallPushBridge::markCallPageVisible(visible);
  if (m_mounted) {
    // A group invite brings up the incoming page by itself, while a one-to-one offer waits for
    // handleIncomingCallPageRequest(). The flag falls once neither is pending.
    if (calls.hasPendingGroupInvite() && !m_incomingPageVisible)
      m_incomingPageVisible = true;
    else if (m_incomingPageVisible && !pending)
      m_incomingPageVisible = false;
    rebuild();
  }
  // While minimised, the fixed renderers stay without a stream; handleMinimizedChanged() has them
  // bound again on the way back.
  if (!m_callMinimized) {
    bindRenderer(*m_local, calls.media().localStream);
    bindRenderer(*m_remote, calls.media().remoteStream);
    bindScreenRenderer();
  }
  if (!CurrentCall::groupTransport(&calls)) {
    if (!m_groupCameras.empty() || !m_groupScreens.empty()) disposeGroupRenderers();
  } else {
    fireAndForget(syncGroupRenderers(), QStringLiteral("messages.call.groupRenderers"));
  }
  // The first enabled video from the other side gets one nudge: its renderer is emptied, and timed
  // checks bind it again as long as no frame has arrived. The flag falls at idle, so pausing and
  // resuming the video within a call causes no second nudge.
  if (!m_remoteNudged && !m_callMinimized && !CurrentCall::groupTransport(&calls) && !calls.media().remoteVideoPaused &&
      hasEnabledVideo(calls.media().remoteStream)) {
    m_remoteNudged = true;
    nudgeRemoteRenderer();
  }
  // The same for the user's own camera, which a group call shows as well, so there is no group
  // test here.
  if (!m_localNudged && !m_callMinimized && !calls.media().localVideoOff && hasEnabledVideo(calls.media().localStream)) {
    m_localNudged = true;
    nudgeLocalRenderer();
  }
}

std::optional<CallSurfaceController::Incoming> CallSurfaceController::incoming() const {
  if (!AccountSession::current().isSignedIn()) return std::nullopt;
  const CallManager& calls = CallManager::instance();
  const bool offer = calls.hasPendingIncomingOffer();
  if (!offer && !calls.hasPendingGroupInvite()) return std::nullopt;
  const AppLocalizations& t = surfaceTexts();
  Incoming in;
  // A one-to-one offer wins over a group invite that is pending too. answerCall() and
  // declineIncoming() choose the same way, so the buttons act on the call that is shown; a change
  // here has to be made in all three.
  in.callerId = offer ? calls.pendingOffer()->from : calls.groupCall()->invite().inviter;
  in.group = !offer;
  in.video = in.group ? calls.groupCall()->invite().isVideo() : (calls.pendingOffer() && calls.pendingOffer()->hasVideo());
  const QVariantMap p = profile(in.callerId);
  std::optional<QString> label = in.callerId.isEmpty() ? std::nullopt : calls.labels().labelFor(in.callerId);
  // The label kept for this very id goes first, and the manager's general caller label only fills
  // the gap.
  if (!label) label = calls.incomingCallerLabel();
  in.name = personDisplayName(t.text(tx::msgUnknownPerson), in.callerId, connectionName(p), label,
                              nonEmpty(p.value(QStringLiteral("email")).toString()), cachedName(in.callerId));
  in.avatar = nonEmpty(p.value(QStringLiteral("pictureUrl")).toString());
  in.status = in.group ? (in.video ? t.text(tx::msgIncomingGroupVideoCall) : t.text(tx::msgIncomingGroupCall))
                       : (in.video ? t.text(tx::msgIncomingVideoCall) : t.text(tx::msgIncomingVoiceCall));
  in.brand = in.video ? t.text(tx::callUiIncomingVideoCallLine) : t.text(tx::callUiIncomingVoiceCallLine);
  return in;
}

QString CallSurfaceController::activeCallPeerName() const {
  const CallManager& calls = CallManager::instance();
  QString id = calls.peerUserId();
  // Before an answer the manager may have no peer yet, and the sender of the offer takes that
  // place: an empty peer id with an offer from "u1" looks up "u1". With neither, the lookups find
  // nothing and the name falls back to the word for an unknown person.
  if (id.isEmpty() && calls.pendingOffer()) id = calls.pendingOffer()->from;
  const QVariantMap p = profile(id);
  std::optional<QString> label;
  if (!id.isEmpty()) {
    label = calls.labels().labelFor(id);
    if (!label) label = calls.incomingCallerLabel();
  }
  return personDisplayName(surfaceTexts().text(tx::msgUnknownPerson), id, connectionName(p), label,
                           nonEmpty(p.value(QStringLiteral("email")).toString()), cachedName(id));
}

std::optional<QString> CallSurfaceController::activeCallPeerAvatar() const {
  const CallManager& calls = CallManager::instance();
  QString id = calls.peerUserId();
  if (id.isEmpty() && calls.pendingOffer()) id = calls.pendingOffer()->from;
  if (id.isEmpty()) return std::nullopt;
  return nonEmpty(profile(id).value(QStringLiteral("pictureUrl")).toString());
}

QCoro::Task<> CallSurfaceController::answerCall(bool video) {
  const QPointer<CallSurfaceController> self(this);
  CallManager& calls = CallManager::instance();
  // With nothing pending neither branch runs, so a late tap on a call that has already gone does
  // nothing.
  if (calls.hasPendingGroupInvite() && !calls.hasPendingIncomingOffer()) {
    try {
      co_await calls.groups().acceptGroupCall(video);
      if (!self) co_return;
      co_await refreshHistoryAfter(historyAfterAnswer);
    } catch (const std::exception& e) {
      if (self) self->show(surfaceTexts().text(tx::msgJoinGroupCallFailed, errorText(e)));
    }
  } else if (calls.hasPendingIncomingOffer()) {
    try {
      co_await calls.acceptCall(video);
      if (!self) co_return;
      co_await refreshHistoryAfter(historyAfterAnswer);
    } catch (const std::exception& e) {
      if (self) self->show(surfaceTexts().text(tx::msgAnswerCallFailed, errorText(e)));
    }
  }
}

QCoro::Task<> CallSurfaceController::declineIncoming() {
  CallManager& calls = CallManager::instance();
  // Chooses like answerCall(), except that it still reaches declineCall() when nothing is pending.
  // Errors are left to the code that awaits this.
  if (!calls.hasPendingIncomingOffer() && calls.hasPendingGroupInvite())
    co_await calls.groups().declineGroupCall();
  else
    co_await calls.declineCall();
}

QCoro::Task<> CallSurfaceController::endCall() {
  const QPointer<CallSurfaceController> self(this);
  try {
    co_await CallManager::instance().endCall();
    if (!self) co_return;
    co_await refreshHistoryAfter(historyAfterEnd);
  } catch (const std::exception& e) {
    if (self) self->show(surfaceTexts().text(tx::msgEndCallFailed, errorText(e)));
  }
}

void CallSurfaceController::minimizeCall() {
  // Set before the bridge is told, so that anything its notifications set off already finds the
  // call minimised and leaves the fixed renderers unbound.
  m_callMinimized = true;
  rebuild();
  CallPushBridge::minimizeCall();
  // The call page is off screen now; minimised, that brings nothing back.
  if (CallPushBridge::callPageVisibleNotifier().value()) CallPushBridge::markCallPageVisible(false);
  detachFixed();
}

void CallSurfaceController::handleMinimizedChanged() {
  // Only the way back to full size is handled here. A value of true means the call was just
  // minimised, which is the work of minimizeCall().
  if (!m_mounted || !AccountSession::current().isSignedIn() || CallPushBridge::minimizedNotifier().value()) return;
  const CallManager& calls = CallManager::instance();
  if (calls.phase() == CallPhase::idle && !calls.hasPendingIncomingOffer()) return;
  if (m_callMinimized) {
    m_callMinimized = false;
    rebuild();
  }
  forceRebindCallRenderers();
}

void CallSurfaceController::handleIncomingCallPageRequest() {
  if (!m_mounted || !AccountSession::current().isSignedIn() || !CallPushBridge::incomingCallPageRequested().value())
    return;
  // Taken back before anything else, so one request is served once, even if no call is left to
  // show. A notification caused by the clearing ends at the test above, because the value is then
  // false.
  CallPushBridge::clearIncomingCallPageRequest();
  const CallManager& calls = CallManager::instance();
  if (calls.hasPendingIncomingOffer() || calls.hasPendingGroupInvite() || calls.isCallLive()) {
    m_incomingPageVisible = true;
    rebuild();
  }
}

void CallSurfaceController::autoDetachPip() {
  if (!m_callMinimized || !m_mounted || !AccountSession::current().isSignedIn()) return;
  const CallManager& calls = CallManager::instance();
  if (calls.phase() != CallPhase::idle || calls.hasPendingIncomingOffer()) rebuild();
}

// --- renderers

QString CallSurfaceController::streamSignature(const CallMediaStream& stream) {
  // A stream "s1" with video tracks "a" and "b" and one audio track gives "s1|v=2|vid=a,b|a=1".
  // Audio tracks count only by number, and whether a track is enabled is not part of it, so
  // switching the camera off and on does not by itself cause a new bind.
  QStringList ids;
  for (const CallMediaTrack& track : stream.videoTracks) ids << track.id;
  return stream.id + QStringLiteral("|v=") + QString::number(stream.videoTracks.size()) + QStringLiteral("|vid=") +
         ids.join(u',') + QStringLiteral("|a=") + QString::number(stream.audioTracks.size());
}

std::optional<QString> CallSurfaceController::signatureOf(const CallVideoRenderer& renderer) const {
  const auto it = m_signatures.constFind(&renderer);
  if (it == m_signatures.constEnd()) return std::nullopt;
  return *it;
}

void CallSurfaceController::assign(CallVideoRenderer& renderer, std::optional<CallMediaStream> stream, bool& failed) {
  try {
    renderer.setSource(std::move(stream));
    failed = false;
  } catch (...) {
    // A renderer that cannot take the stream is marked and bound again at the next nudge.
    failed = true;
  }
}

void CallSurfaceController::bindRenderer(CallVideoRenderer& renderer, const std::optional<CallMediaStream>& stream) {
  // A renderer that is not initialised is skipped and nothing is queued for it, so whoever
  // initialises one has to bind it afterwards, as start() and syncGroupRenderersOnce() do.
  if (!m_mounted || !renderer.isInitialized()) return;
  if (!renderer.source() && !stream) return;
  bool failed = false;
  if (stream) {
    const QString signature = streamSignature(*stream);
    if (renderer.source() && renderer.source()->id == stream->id) {
      // The same stream may have gained or lost tracks. If "v2" joins "v1", the signature goes
      // from "s1|v=1|vid=v1|a=1" to "s1|v=2|vid=v1,v2|a=1", and the stream is taken off and put on
      // again, so the renderer does not merely get the id it already holds.
      if (signatureOf(renderer) == signature) return;
      assign(renderer, std::nullopt, failed);
      assign(renderer, stream, failed);
    } else {
      assign(renderer, stream, failed);
    }
    // The last assign() decides. Only a stream that was taken leaves a signature; after a failure
    // there is none, so the next bind cannot return early and tries again.
    if (failed)
      m_signatures.remove(&renderer);
    else
      m_signatures.insert(&renderer, signature);
    return;
  }
  assign(renderer, std::nullopt, failed);
  m_signatures.remove(&renderer);
}

void CallSurfaceController::bindScreenRenderer() {
  if (!AccountSession::current().isSignedIn()) return;
  const CallManager& calls = CallManager::instance();
  // One renderer serves both directions: a screen shared by the other side goes before the user's
  // own, and with neither the empty stream clears the picture.
  if (calls.media().remoteScreenSharing)
    bindRenderer(*m_screen, calls.media().remoteScreenStream);
  else if (calls.media().isScreenSharing)
    bindRenderer(*m_screen, calls.media().screenShareStream);
  else
    bindRenderer(*m_screen, std::nullopt);
}

void CallSurfaceController::detach(CallVideoRenderer& renderer) {
  if (renderer.source()) {
    bool failed = false;
    assign(renderer, std::nullopt, failed);
  }
  // Dropped even when there was no source, so the next bind goes all the way.
  m_signatures.remove(&renderer);
}

void CallSurfaceController::detachFixed() {
  for (CallVideoRenderer* r : {m_local.get(), m_remote.get(), m_screen.get()}) detach(*r);
}

void CallSurfaceController::nudgeLocalRenderer() { nudge(true); }

void CallSurfaceController::nudgeRemoteRenderer() { nudge(false); }

void CallSurfaceController::nudge(bool local) {
  if (!m_mounted || m_callMinimized || !AccountSession::current().isSignedIn()) return;
  const CallManager& calls = CallManager::instance();
  if (local && !calls.media().localStream) return;
  if (!local && (CurrentCall::groupTransport(&calls) || !calls.media().remoteStream)) return;
  // The renderer is left empty here. With its signature gone, the next bind, from a call update or
  // from a timed check, attaches the stream anew.
  detach(local ? *m_local : *m_remote);
  rebuild();
  // All checks are started together, and each judges the state at its own time, so one that finds
  // a frame leaves the renderer alone.
  for (const int ms : nudgeChecksMs)
    m_timers.push_back(Clock::instance().startTimer(Millis(ms), false, this, [this, local] { checkNudge(local); }));
}

void CallSurfaceController::checkNudge(bool local) {
  if (!m_mounted || m_callMinimized || !AccountSession::current().isSignedIn()) return;
  const CallManager& calls = CallManager::instance();
  const std::optional<CallMediaStream>& stream = local ? calls.media().localStream : calls.media().remoteStream;
  // Everything is read again, because the call, the camera or the stream may have changed since
  // the timer was started.
  if (!stream) return;
  if (local && calls.media().localVideoOff) return;
  if (!local && CurrentCall::groupTransport(&calls)) return;
  CallVideoRenderer& renderer = local ? *m_local : *m_remote;
  const QSize frame = renderer.lastFrameSize();
  // Any real frame proves that video arrives: 640 by 480 stops here, while 0 by 0 goes on to a new
  // bind.
  if (frame.width() >= 1 && frame.height() >= 1) return;
  detach(renderer);
  bindRenderer(renderer, stream);
  rebuild();
}

QCoro::Task<> CallSurfaceController::syncGroupRenderers() {
  // One run at a time: a request while one runs makes it go round once more,
  // so no participant ever gets two renderers.
  if (m_syncRunning) {
    m_syncAgain = true;
    co_return;
  }
  const QPointer<CallSurfaceController> self(this);
  m_syncRunning = true;
  do {
    // Cleared before the run and not after it, so a request that comes in while the run waits is
    // kept and causes another round.
    m_syncAgain = false;
    co_await syncGroupRenderersOnce();
    if (!self) co_return;
  } while (m_syncAgain && m_mounted);
  m_syncRunning = false;
}

QCoro::Task<> CallSurfaceController::syncGroupRenderersOnce() {
  const QPointer<CallSurfaceController> self(this);
  const SessionGuard session;
  using Map = CallRendererMap;
  for (const bool screens : {false, true}) {
    if (!session) co_return;
    const CallManager& calls = CallManager::instance();
    // Looked up anew for cameras and for screens, as the call may have ended during the waits in
    // between. Then nobody is wanted and the map is emptied. For the same reason the pointer is
    // not used once renderers are being initialised.
    const GroupCall* group = calls.groupCall();
    const QStringList order = group ? group->roster().participants() : QStringList();
    QSet<QString> wanted;
    for (const QString& id : order)
      if (!screens || group->roster().isSharing(id)) wanted.insert(id);
    Map& renderers = screens ? m_groupScreens : m_groupCameras;
    for (auto it = renderers.begin(); it != renderers.end();) {
      if (wanted.contains(it->first)) {
        ++it;
        continue;
      }
      // The signature goes before the renderer does: it is keyed by address, and a renderer made
      // later could get the same one.
      m_signatures.remove(it->second.get());
      it->second->dispose();
      it = renderers.erase(it);
    }
    for (const QString& id : order) {
      if (!wanted.contains(id)) continue;
      if (!renderers.count(id)) {
        std::unique_ptr<CallVideoRenderer> created = makeRenderer();
        co_await created->initialize();
        // The new renderer is in neither map yet, so the controller's own dispose() cannot reach
        // it and it has to be disposed of here.
        if (!self || !m_mounted || !session) {
          created->dispose();
          co_return;
        }
        if (renderers.count(id)) {
          created->dispose();
        } else {
          renderers.emplace(id, std::move(created));
          rebuild();
        }
      }
      const auto at = renderers.find(id);
      if (at == renderers.end()) continue;
      // Fetched after the wait. With no transport left the stream stays empty, and bindRenderer()
      // clears the picture.
      GroupCallTransport* transport = CurrentCall::groupTransport(&CallManager::instance());
      std::optional<CallMediaStream> stream;
      if (transport) stream = screens ? transport->remoteScreenStreamFor(id) : transport->remoteStreamFor(id);
      bindRenderer(*at->second, stream);
    }
  }
}

void CallSurfaceController::disposeGroupRenderers() {
  for (auto* map : {&m_groupCameras, &m_groupScreens}) {
    for (auto& [id, renderer] : *map) {
      // Removed one by one, because the fixed renderers keep their entries in the same map.
      m_signatures.remove(renderer.get());
      renderer->dispose();
    }
    map->clear();
  }
}

// Brings the pictures back when the call returns to full size. The page is drawn once with empty
// renderers, then the streams are bound after that frame and once more after rebindAfterExpand.
// The second bind leaves a renderer alone if it already holds the same tracks. Group renderers
// follow only in that later step, and the cleared signatures make them bind afresh.
void CallSurfaceController::forceRebindCallRenderers() {
  detachFixed();
  m_signatures.clear();
  rebuild();
  const QPointer<CallSurfaceController> self(this);
  const auto bindFixed = [self] {
    // False can mean that the controller is gone, so callers must not touch self after it.
    if (!self || !self->m_mounted || !AccountSession::current().isSignedIn()) return false;
    const CallManager& calls = CallManager::instance();
    self->bindRenderer(*self->m_local, calls.media().localStream);
    self->bindRenderer(*self->m_remote, calls.media().remoteStream);
    self->bindScreenRenderer();
    return true;
  };
  const auto afterFrame = [self, bindFixed] {
    if (bindFixed()) self->rebuild();
  };
  if (m_ports.afterFrame)
    m_ports.afterFrame(afterFrame);
  else
    QMetaObject::invokeMethod(this, afterFrame, Qt::QueuedConnection);
  m_timers.push_back(Clock::instance().startTimer(rebindAfterExpand, false, this, [self, bindFixed] {
    if (!bindFixed()) return;
    if (CurrentCall::groupTransport(&CallManager::instance()))
      fireAndForget(self->syncGroupRenderers(), QStringLiteral("messages.call.groupRenderers"));
    self->rebuild();
  }));
}

// --- adding people

QString CallSurfaceController::selfDisplayName() const {
  const Self me = m_ports.self ? m_ports.self() : Self{};
  const QString name = (me.firstName + u' ' + me.lastName).trimmed();
  return name.isEmpty() ? surfaceTexts().text(tx::msgSelfCallerName) : name;
}

std::optional<QString> CallSurfaceController::selfAvatarUrl() const {
  const Self me = m_ports.self ? m_ports.self() : Self{};
  if (const auto fromProfile = nonEmpty(profile(me.userId).value(QStringLiteral("pictureUrl")).toString()))
    return fromProfile;
  return nonEmpty(me.pictureUrl);
}

QVariantMap CallSurfaceController::inviteRoomInfo() const {
  QVariantMap info{{"inviterName", selfDisplayName()}};
  // Without a picture the key is left out instead of being sent with an empty value.
  if (const auto avatar = selfAvatarUrl()) info.insert(QStringLiteral("inviterAvatar"), *avatar);
  return info;
}

// Answers at once with the best name at hand. For an unknown person it also starts a look-up in
// the background, whose end emits changed() so that the page can ask again. m_groupNameLookups
// lets each id through once, so repeated drawing starts no second look-up, not even after a failed
// one.
QString CallSurfaceController::groupParticipantName(const QString& userId) {
  const QVariantMap p = profile(userId);
  const std::optional<QString> label =
      AccountSession::current().isSignedIn() ? CallManager::instance().labels().labelFor(userId) : std::nullopt;
  const QString name = personDisplayName(QString(), userId, connectionName(p), label,
                                         nonEmpty(p.value(QStringLiteral("email")).toString()), cachedName(userId));
  // A name that is only the id means nobody knew one: look the person up.
  const bool madeFromId = isNameMadeFromId(name, userId);
  if (isRealDisplayName(name) && !madeFromId) return name;
  if (!userId.isEmpty() && !m_groupNameLookups.contains(userId)) {
    m_groupNameLookups.insert(userId);
    if (m_ports.resolveCaller) {
      const QPointer<CallSurfaceController> self(this);
      // The resolver goes in as a copy, so the look-up can finish without the controller; only the
      // redraw needs it.
      fireAndForget(
          [](QPointer<CallSurfaceController> s, std::function<QCoro::Task<>(QString)> resolve, QString id) -> QCoro::Task<> {
            try {
              co_await resolve(id);
            } catch (const std::exception&) {
              AppErrors::reportCaught(QStringLiteral("call_surface_controller.group_participant_name"));
            }
            if (s) s->rebuild();
          }(self, m_ports.resolveCaller, userId),
          QStringLiteral("messages.call.guestName"));
    }
  }
  // A short id reads as itself until the lookup answers.
  if (madeFromId && userId.trimmed().size() <= 8) return name;
  const AppLocalizations& t = surfaceTexts();
  // The id "a1b2c3d4e5" gives the guest text with "a1b2c3", so several unknown guests can be told
  // apart. An id of six characters or fewer gets the plain guest word.
  return userId.size() <= 6 ? t.text(tx::msgNameGuest) : t.text(tx::msgNameGuestId, userId.left(6));
}

std::optional<QString> CallSurfaceController::groupParticipantAvatar(const QString& userId) const {
  return nonEmpty(profile(userId).value(QStringLiteral("pictureUrl")).toString());
}

QCoro::Task<> CallSurfaceController::showAddPeoplePicker() {
  if (!m_ports.pickConnections || !AccountSession::current().isSignedIn()) co_return;
  const QPointer<CallSurfaceController> self(this);
  const SessionGuard session;
  // The names in the picker and the call come from a fresh caller index.
  if (m_ports.refreshCallers) m_ports.refreshCallers();
  const CallManager& calls = CallManager::instance();
  // Holds those in the call, those already invited, the current peer and the user, so the picker
  // does not offer anyone who is there or being rung.
  QSet<QString> excluded;
  if (const GroupCall* group = calls.groupCall()) {
    for (const QString& id : group->roster().participants()) excluded.insert(id);
    for (const QString& id : group->roster().pendingInvitees()) excluded.insert(id);
  }
  if (!calls.peerUserId().isEmpty()) excluded.insert(calls.peerUserId());
  const Self me = m_ports.self ? m_ports.self() : Self{};
  if (!me.userId.isEmpty()) excluded.insert(me.userId);
  QVariantList candidates;
  for (const QVariant& c : m_ports.connections ? m_ports.connections() : QVariantList())
    if (!excluded.contains(c.toMap().value(QStringLiteral("userId")).toString())) candidates.append(c);
  const std::optional<QStringList> picked = co_await m_ports.pickConnections(candidates);
  if (!self || !session || !picked || picked->isEmpty() || !m_mounted) co_return;
  const QVariantMap identity = inviteRoomInfo();
  CallManager& manager = CallManager::instance();
  // Copied out of the ports because the loops below go on after waits during which the controller
  // may be destroyed. They look only at the session and these copies.
  const auto upgrade = m_ports.upgradeToGroup;
  const auto invite = m_ports.inviteToGroup;
  const auto startGroup = m_ports.startGroupCall;
  // The state is read after the picker has closed, as the call may have ended or become a group
  // meanwhile. Picking A, B and C in a live one-to-one call upgrades it with A, then invites B and
  // C in turn. Without a live call all three start a new group call together, and a running group
  // invites each of them.
  if (!CurrentCall::groupTransport(&manager)) {
    if (manager.isCallLive()) {
      if (upgrade)
        (void)co_await upgrade(picked->first(), identity);
      else
        (void)co_await manager.groups().upgradeToGroup(picked->first(), identity);
      for (const QString& id : picked->mid(1)) {
        // Tested before each invitation, so that an account change during the previous one does
        // not carry on in the next user's session.
        if (!session) co_return;
        if (invite)
          co_await invite(id, QVariantMap());
        else
          co_await CallManager::instance().groups().inviteToGroup(id);
      }
    } else if (startGroup) {
      (void)co_await startGroup(*picked, identity, manager.isVideoCall());
    } else {
      (void)co_await manager.groups().startGroupCall(*picked, identity, manager.isVideoCall());
    }
  } else {
    // Set ahead of the loop, because the invitations themselves carry no identity.
    manager.groups().setInviterIdentity(identity);
    for (const QString& id : *picked) {
      if (!session) co_return;
      if (invite)
        co_await invite(id, QVariantMap());
      else
        co_await CallManager::instance().groups().inviteToGroup(id);
    }
  }
  if (self) self->rebuild();
}

QCoro::Task<> CallSurfaceController::startGroupCallFromPicker(QVariantList candidates, bool video) {
  // The candidates are used as given, with nobody filtered out, so the caller has to leave out
  // whoever should not be offered. An empty list opens no picker.
  if (!m_ports.pickConnections || candidates.isEmpty() || !m_mounted || !AccountSession::current().isSignedIn())
    co_return;
  const QPointer<CallSurfaceController> self(this);
  const SessionGuard session;
  if (m_ports.refreshCallers) m_ports.refreshCallers();
  const std::optional<QStringList> picked = co_await m_ports.pickConnections(std::move(candidates));
  if (!self || !session || !m_mounted || !picked || picked->isEmpty()) co_return;
  // The call manager reports its own refusals and failures.
  std::optional<QString> room;
  if (m_ports.startGroupCall)
    room = co_await m_ports.startGroupCall(*picked, inviteRoomInfo(), video);
  else
    room = co_await CallManager::instance().groups().startGroupCall(*picked, inviteRoomInfo(), video);
  // No room means that no group call came about, so there is nothing new to draw.
  if (self && room) self->rebuild();
}
