/*
 * Shows the ringing call above the rest of the app and carries out the user's answer to it.
 * Changes in the call manager or the cross-account listener reach handleChange() or render(),
 * which rebuild the card, prompt and AI panel from current state instead of tracking transitions.
 * The buttons start coroutines that ask for permissions, accept or decline, then open the call
 * console. A separate path connects the message hub and turns its messages into unread counts and
 * notifications. Coroutines can outlive both this object and the account, so they hold a QPointer
 * and mostly a SessionGuard, and test them after suspending.
 */
#include "features/calls/presentation/widgets/global_call_overlay.h"

#include "core/observability/app_errors.h"
#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/call_assistant.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "features/calls/services/window_call_attention.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/calls/presentation/widgets/call_layer_widgets.h"
#include "features/calls/presentation/widgets/call_permission_guide.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "features/calls/presentation/widgets/cross_account_call_prompt.h"
#include "features/calls/presentation/widgets/desktop_incoming_call_card.h"
#include "features/calls/presentation/widgets/let_ai_answer_panel.h"
#include "features/calls/presentation/widgets/locked_call_surface_view.h"
#include "core/shared/services/chat_view_service.h"
#include "platform/app_lifecycle.h"
#include "platform/local_notifications.h"
#include "platform/method_channel.h"
#include "platform/permission_adapter.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"
#include "l10n/keys/msg.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

// Returns the process-wide slot by reference so that the constructor can assign it. As a QPointer
// it goes null by itself when the overlay is destroyed, and attached() then reports none.
QPointer<GlobalCallOverlay>& attachedOverlay() {
  return CallsProcessState::instance().overlay.get();
}

// Tries the keys in the order given and takes the first that yields non-empty text, so callers
// list the preferred spelling first. An empty string counts as missing: {"from": "", "senderId":
// "u7"} read with from, senderId gives "u7".
QString messageText(const QJsonObject& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = map.value(QLatin1String(key));
    QString text;
    if (v.isString())
      text = v.toString();
    else if (v.isDouble())
      text = QString::number(v.toDouble());
    if (!text.isEmpty()) return text;
  }
  return {};
}

bool appInForeground() { return AppLifecycle::instance().state() == AppLifecycleState::resumed; }

// A notification this platform cannot show is no failure of the message;
// where none can be shown at all, none is made (each would only fail).
void alertQuietly(const std::function<QCoro::Task<>()>& makeNotification) {
  if (!LocalNotifications::instance().available()) return;
  QCoro::Task<> notification = makeNotification();
  // The task goes in as a parameter, not a capture: parameters live in the coroutine frame, while
  // captures would die with this temporary lambda at the first suspension. Exceptions other than
  // the one caught below pass on to fireAndForget().
  fireAndForget(
      [](QCoro::Task<> notification) -> QCoro::Task<> {
        try {
          co_await std::move(notification);
        } catch (const LocalNotificationsUnavailable&) {
          AppErrors::reportCaught(QStringLiteral("global_call_overlay.alert_quietly"));
        }
      }(std::move(notification)),
      QStringLiteral("call.overlay.message_alert"));
}

}  // namespace

// The layer is the QObject parent and so owns the overlay. Binding is put on the event loop for
// each session, which means nothing here may assume that a session is already bound when the
// constructor returns.
GlobalCallOverlay::GlobalCallOverlay(AppLayer* layer) : QObject(layer), m_layer(layer) {
  setObjectName(QStringLiteral("global-call-overlay-controller"));
  attachedOverlay() = this;
  // A ringing call raises the window and its notification, and shows over the app lock.
  WindowCallAttention::install();
  LockedCallSurfaceView::install();
  m_pulse = new CallPulse(this);
  layer->installEventFilter(this);
  connect(&MultiAccountCallListener::instance().pending(), &ChangeNotifier::changed, this, [this] { handleChange(); });
  AccountSession::forEachSession(this, [this](AccountSession&) {
    // After the session's own start-up: services of the new account are made
    // on first use, never while the session is still beginning.
    QTimer::singleShot(0, this, [this] { bindSession(); });
  });
}

// The hub is looked up with find() and may be absent, in which case there is nothing to unhook. A
// destructor cannot await, so the disconnect is started and left to finish without this object.
GlobalCallOverlay::~GlobalCallOverlay() {
  QObject::disconnect(m_callChanges);
  if (AccountSession* session = AccountSession::currentIfAny())
    if (auto* hub = session->find<DMSSignalRService>()) {
      hub->removeGroupHandler(QStringLiteral("GroupMessageReceived"), this);
      fireAndForget(hub->disconnect(), QStringLiteral("call.overlay.hub_end"));
    }
}

// Gives null when no layer of that name exists. The caller must not delete the result, since the
// layer does.
GlobalCallOverlay* GlobalCallOverlay::attach() {
  AppLayer* layer = AppLayer::named(QStringLiteral("global-call-overlay"));
  return layer ? new GlobalCallOverlay(layer) : nullptr;
}

GlobalCallOverlay* GlobalCallOverlay::attached() { return attachedOverlay(); }

DesktopIncomingCallCard* GlobalCallOverlay::card() const { return m_card; }
CrossAccountCallPrompt* GlobalCallOverlay::prompt() const { return m_prompt; }
LetAiAnswerPanel* GlobalCallOverlay::aiPanel() const { return m_aiPanel; }

// Runs again for a new session, so the old connection is dropped first, or changes would arrive
// twice. The remembered caller and the open AI panel belong to the previous account and must be
// cleared before handleChange() draws from them.
void GlobalCallOverlay::bindSession() {
  QObject::disconnect(m_callChanges);
  m_callChanges = connect(&CallManager::instance().changes(), &ChangeNotifier::changed, this, [this] { handleChange(); });
  m_lastCallerId.reset();
  m_callerPicture.reset();
  m_aiPanelShown = false;
  handleChange();
  ensureInitialized();
}

// ---- start-up

void GlobalCallOverlay::ensureInitialized() {
  // Start-up runs one at a time. The flag is set before the coroutine is started because its first
  // part can run inside that very call. Each timer tick comes back through here too.
  if (m_initializing) return;
  m_initializing = true;
  fireAndForget(initialize(), QStringLiteral("call.overlay.initialize"));
}

// Ends in one of three ways: no stored token starts the session-wait timer, a failure starts the
// retry timer, and success cancels both. Both timers re-enter through ensureInitialized(), so the
// whole sequence is repeated from reading the stored session.
QCoro::Task<> GlobalCallOverlay::initialize() {
  const QPointer<GlobalCallOverlay> self(this);
  const SessionGuard session;
  AuthSession stored;
  try {
    stored = co_await AuthStorage::read();
  } catch (...) {
    // Unreadable counts as no session yet.
  }
  // The overlay may have been destroyed during the wait, so no member may be touched before this
  // test. The same holds after each later co_await.
  if (!self) co_return;
  // Kept for handleIncomingGroupMessage(), which uses it to recognise the user's own messages. It
  // stays empty when nothing could be read, and then no message is taken as the user's own.
  m_ownUserId = stored.userId.value_or(QString());
  const auto tick = [this] {
    if (!m_initializing) ensureInitialized();
  };
  if (stored.token.value_or(QString()).isEmpty()) {
    if (!m_sessionWait.isActive()) m_sessionWait = Clock::instance().startTimer(sessionWaitEvery, true, this, tick);
    m_initializing = false;
    co_return;
  }
  m_sessionWait.cancel();
  bool failed = false;
  try {
    // The account may have changed while storage was being read. Throwing, instead of returning,
    // sends this case down the failure path below, so a retry follows and start-up is tried again
    // for whichever session is current then.
    if (!session) throw std::runtime_error("the session ended");
    CallManager::instance().initialize();
    DMSSignalRService::Listeners listeners;
    listeners.owner = this;
    listeners.onDirectMessage = [this](const QJsonObject& message) { handleIncomingMessage(message); };
    listeners.onConnectionState = [](bool connected) {
      qDebug().noquote() << QStringLiteral("[CallOverlay] message hub ") + (connected ? "up" : "down");
    };
    co_await DMSSignalRService::instance().connect(std::move(listeners));
    if (!self) co_return;
    if (!session) throw std::runtime_error("the session ended");
    // Added once the connection is up. The event name and owner are the pair the destructor
    // removes it by, so the two places must change together.
    DMSSignalRService::instance().addGroupHandler(QStringLiteral("GroupMessageReceived"), this,
                                                  [this](const QJsonObject& event) { handleIncomingGroupMessage(event); });
    m_retry.cancel();
    MultiAccountCallListener::instance().start();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[CallOverlay] start failed: ") + QString::fromUtf8(e.what());
    failed = true;
  }
  if (!self) co_return;
  // An already running retry timer is kept, so repeated failures do not stack timers or push the
  // next attempt back.
  if (failed && !m_retry.isActive()) m_retry = Clock::instance().startTimer(retryEvery, true, this, tick);
  m_initializing = false;
}

// ---- following the calls

void GlobalCallOverlay::handleChange() {
  // Called on every change of the calls, so the caller is looked up only when the id differs from
  // the last one: three changes during a call from "u1" start one lookup. Clearing the id when the
  // offer goes makes a second call from "u1" look it up afresh.
  const CallManager& calls = CallManager::instance();
  const std::optional<PendingCallOffer>& offer = calls.pendingOffer();
  if (!offer) {
    m_lastCallerId.reset();
    m_callerPicture.reset();
  } else if (m_lastCallerId != offer->from) {
    m_lastCallerId = offer->from;
    m_callerPicture.reset();
    fireAndForget(resolveIncomingCaller(offer->from), QStringLiteral("call.overlay.caller"));
  }
  answerResentCall();
  render();
}

// The id is taken by value because the offer it came from can disappear while the coroutine is
// suspended.
QCoro::Task<> GlobalCallOverlay::resolveIncomingCaller(QString callerId) {
  const QPointer<GlobalCallOverlay> self(this);
  const SessionGuard session;
  ResolvedCaller who;
  try {
    who = co_await CallerIdentityResolver::instance().resolve(callerId);
  } catch (...) {
    // The card keeps the name the call came with.
    co_return;
  }
  if (!self || !session) co_return;
  // Registered before the offer is checked again, so a name that arrives late is still recorded
  // for this caller even if the ringing has stopped.
  if (who.hasName()) CallManager::instance().labels().registerLabel(callerId, *who.name);
  const std::optional<PendingCallOffer>& offer = CallManager::instance().pendingOffer();
  // Another call may be ringing by now. Without this test the picture of "u1" could appear on the
  // card of "u2".
  if (!offer || offer->from != callerId) co_return;
  m_callerPicture = who.hasAvatar() ? who.pictureUrl : std::nullopt;
  render();
}

// The call answered for another saved account rings again here: it is answered once.
void GlobalCallOverlay::answerResentCall() {
  const CallManager& calls = CallManager::instance();
  MultiAccountCallListener& listener = MultiAccountCallListener::instance();
  // Leaves early in the usual case where no call was answered through the cross-account prompt.
  // Otherwise a match starts the accept from the event loop, outside the change notification that
  // led here. The accept tests for the ringing call again, so one that ended in between is left
  // alone.
  if (!listener.answeredCall()) return;
  if (const std::optional<PendingCallOffer>& offer = calls.pendingOffer()) {
    if (listener.takeAnsweredOffer(offer->from, offer->callId))
      QTimer::singleShot(0, this, [this] { fireAndForget(acceptIncoming(), QStringLiteral("call.overlay.answer_resent")); });
  } else if (calls.hasPendingGroupInvite()) {
    const QString room = calls.groupCall()->invite().roomInfo.value(QStringLiteral("roomId")).toString();
    if (listener.takeAnsweredInvite(room))
      QTimer::singleShot(0, this,
                         [this] { fireAndForget(acceptIncomingGroup(), QStringLiteral("call.overlay.answer_resent")); });
  }
}

// Can be called at any time and as often as needed: existing surfaces are reused and updated, and
// those that no longer apply are disposed of. Code that changes what should be seen sets its flag
// and calls this.
void GlobalCallOverlay::render() {
  if (!m_layer) return;
  QWidget* overlay = m_layer->overlay();
  const CallManager& calls = CallManager::instance();
  const CallPhase phase = calls.phase();
  const std::optional<PendingCallOffer>& offer = calls.pendingOffer();
  // A direct offer takes precedence, so a group invite is shown only when there is none. The later
  // branches on offer rely on this: no offer means that invite() is the one to read.
  const bool invite = !offer && calls.hasPendingGroupInvite();
  // An offer or invite may still be pending while its call is connecting or running. The phase
  // test takes the card down then, although the pending data is still there.
  const bool incoming = (offer || invite) && phase != CallPhase::connecting && phase != CallPhase::inCall;

  if (incoming) {
    QString label;
    bool video = false;
    QString key;
    if (offer) {
      label = calls.incomingCallerLabel().value_or(offer->from);
      video = (calls.pendingOffer() && calls.pendingOffer()->hasVideo());
      // Identifies the ringing call, not the caller: caller "u1" with call "c9" gives
      // "offer:u1:c9", and a second call "c10" from "u1" gives a different key.
      key = QStringLiteral("offer:") + offer->from + u':' + offer->callId;
    } else {
      const QString inviter = calls.groupCall()->invite().inviter;
      const QVariantMap& info = calls.groupCall()->invite().roomInfo;
      // The name falls back step by step: a registered label, the names sent with the room, and
      // last the bare inviter id.
      label = calls.labels().labelFor(inviter).value_or(QString());
      if (label.isEmpty()) label = info.value(QStringLiteral("inviterName")).toString();
      if (label.isEmpty()) label = info.value(QStringLiteral("callerName")).toString();
      if (label.isEmpty()) label = inviter;
      video = calls.groupCall()->invite().isVideo();
      key = QStringLiteral("invite:") + inviter + u':' + info.value(QStringLiteral("roomId")).toString();
    }
    // Must be worked out before the card is created and its key overwritten below. It makes the
    // entrance play once per call: when the picture arrives later, the key is unchanged and the
    // card is updated where it stands.
    const bool fresh = !m_card || key != m_cardKey;
    if (!m_card) {
      m_card = new DesktopIncomingCallCard(m_pulse, overlay);
      m_card->installEventFilter(this);
      connect(m_card, &DesktopIncomingCallCard::entranceStep, this, [this] { place(); });
    }
    m_cardKey = key;
    DesktopIncomingCallCard::Actions actions;
    // The card's buttons may be pressed after the overlay has gone, so the actions hold a guarded
    // pointer instead of this.
    const QPointer<GlobalCallOverlay> self(this);
    if (offer) {
      actions.accept = [self] {
        if (self) fireAndForget(self->acceptIncoming(), QStringLiteral("call.overlay.accept"));
      };
      actions.decline = [self] {
        if (self) fireAndForget(self->declineIncoming(), QStringLiteral("call.overlay.decline"));
      };
      actions.letAiAnswer = [self] {
        if (self) self->letAiAnswerIncoming();
      };
    } else {
      actions.accept = [self] {
        if (self) fireAndForget(self->acceptIncomingGroup(), QStringLiteral("call.overlay.accept_group"));
      };
      actions.decline = [self] {
        if (self) fireAndForget(self->declineIncomingGroup(), QStringLiteral("call.overlay.decline_group"));
      };
    }
    m_card->setCall(label, offer ? m_callerPicture : std::nullopt, video, std::move(actions));
    if (fresh) m_card->enter();
    m_card->show();
  } else {
    disposeCallSurface(m_card);
    m_cardKey.clear();
  }

  const std::optional<PendingCrossAccountCall>& cross = MultiAccountCallListener::instance().pending().value();
  // The ringing phase does not by itself keep the cross-account prompt away. What does is an offer
  // or invite for the current account, which comes first.
  const bool idle = phase == CallPhase::idle || phase == CallPhase::ringing;
  if (!incoming && cross && idle && !offer && !calls.hasPendingGroupInvite()) {
    if (!m_prompt) {
      m_prompt = new CrossAccountCallPrompt(m_pulse, overlay);
      m_prompt->installEventFilter(this);
    }
    m_prompt->setCall(
        *cross,
        [] { fireAndForget(MultiAccountCallListener::instance().answer(), QStringLiteral("call.overlay.cross_answer")); },
        [] { fireAndForget(MultiAccountCallListener::instance().decline(), QStringLiteral("call.overlay.cross_decline")); });
    m_prompt->show();
  } else {
    disposeCallSurface(m_prompt);
  }

  // The panel needs both the user's request and a call that still rings. If the call is taken or
  // ends, the panel closes here without being cancelled.
  if (incoming && m_aiPanelShown) {
    if (!m_aiPanel) {
      const QPointer<GlobalCallOverlay> self(this);
      QWidget* sheet = CallAssistant::current().answerPanel([self](AiGroupJoinChoice choice) {
        if (self) fireAndForget(self->answerWithAi(std::move(choice)), QStringLiteral("call.overlay.ai_answer"));
      });
      if (sheet)
        m_aiPanel = new LetAiAnswerPanel(sheet, [self] {
          if (self) self->cancelAiAnswer();
        }, overlay);
    }
    if (m_aiPanel) {
      m_aiPanel->show();
      m_aiPanel->raise();
    }
  } else {
    disposeCallSurface(m_aiPanel);
  }
  // Card and prompt share one pulse. It is set after both have been created or disposed of, so
  // that it stops when neither is left.
  m_pulse->setRunning(m_card || m_prompt);
  place();
}

// The widgets are larger than what they draw by a shadow margin on each side, so positions are
// pushed outwards by it. Say the layer is 800 high, the card margin 20 and the shadow 30: the
// widget ends at 810 and the visible card at 780.
void GlobalCallOverlay::place() {
  if (!m_layer) return;
  const QRect area = m_layer->overlay()->rect();
  if (m_card) {
    const int m = DesktopIncomingCallCard::shadowMargin;
    const QSize size(m_card->width(), m_card->sizeHint().height());
    // The offset shrinks to zero as the entrance goes from 0 to 1: at 0.25, three quarters of
    // slideFrom remain. entranceStep calls place() to move the card along.
    const int slide = qRound(-DesktopIncomingCallCard::slideFrom * (1 - m_card->entrance()));
    m_card->setGeometry(area.width() - cardMargin - DesktopIncomingCallCard::cardWidth - m,
                        area.height() - cardMargin - size.height() + m + slide, size.width(), size.height());
  }
  if (m_prompt) {
    const int m = CrossAccountCallPrompt::shadowMargin;
    const int inset = CrossAccountCallPrompt::margin;
    // With a layer 400 wide, an inset of 12 and a shadow of 20, the widget starts at -8 and is 416
    // wide, which leaves the visible prompt from 12 to 388.
    m_prompt->setGeometry(inset - m, inset - m, area.width() - 2 * inset + 2 * m, m_prompt->sizeHint().height());
  }
  if (m_aiPanel) m_aiPanel->setGeometry(area);
}

// A filter sees the event before the watched widget has handled it, so placing waits for the event
// loop, when the new sizes are in effect. Returning false lets the event go on to its widget.
bool GlobalCallOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The layer's size, and the surfaces' own sizes as their texts change.
  // The type is read first: a layer being destroyed still sends its children's
  // leave events here, and reading the guarded pointer then would take a bare
  // QWidget for an AppLayer.
  if ((event->type() == QEvent::Resize && watched == m_layer) ||
      (event->type() == QEvent::LayoutRequest && (watched == m_card || watched == m_prompt)))
    QTimer::singleShot(0, this, [this] { place(); });
  return false;
}

// ---- answering and declining

QCoro::Task<bool> GlobalCallOverlay::ensurePermissions(bool video) {
  // The microphone comes first and the first refusal ends the loop, so a user who refuses it is
  // not asked for the camera. Limited access counts as granted, and request() is reached only when
  // the current status is not enough.
  QList<AppPermission> needed{AppPermission::microphone};
  if (video) needed.append(AppPermission::camera);
  for (AppPermission permission : needed) {
    try {
      PermissionAdapter& adapter = PermissionAdapter::instance();
      PermissionState state = co_await adapter.status(permission);
      if (state != PermissionState::granted && state != PermissionState::limited)
        state = co_await adapter.request(permission);
      if (state != PermissionState::granted && state != PermissionState::limited) co_return false;
    } catch (const PermissionServiceMissing&) {
      // Nothing to ask on this platform.
    } catch (...) {
      // A permission that cannot be read counts as refused; the caller says so.
      co_return false;
    }
  }
  co_return true;
}

// Prefers the navigator and falls back to the layer's overlay. The result is null when both are
// gone.
QWidget* GlobalCallOverlay::dialogContext() const {
  if (auto* nav = dynamic_cast<Navigator*>(AppNavigator::key())) return nav;
  return m_layer ? m_layer->overlay() : nullptr;
}

// Alternates between asking and showing the guide until the permissions are there or the user
// gives up. Each round starts from the current status, so access granted elsewhere in the meantime
// is noticed.
QCoro::Task<bool> GlobalCallOverlay::requireCallPermissions(bool video) {
  const QPointer<GlobalCallOverlay> self(this);
  while (true) {
    if (!self) co_return false;
    const bool granted = co_await ensurePermissions(video);
    if (!self) co_return false;
    if (granted) co_return true;
    const bool again = co_await showCallPermissionGuide(dialogContext(), video);
    if (!again) co_return false;
  }
}

QCoro::Task<> GlobalCallOverlay::acceptIncoming() { co_await acceptRinging(false); }

QCoro::Task<> GlobalCallOverlay::acceptIncomingGroup() { co_await acceptRinging(true); }

// The ringing offer, or the group invite: voice only while the app is
// locked, otherwise with video when it came with video and the permissions
// allow it.
QCoro::Task<> GlobalCallOverlay::acceptRinging(bool group) {
  if (group ? !CallManager::instance().hasPendingGroupInvite() : !CallManager::instance().pendingOffer()) co_return;
  const QPointer<GlobalCallOverlay> self(this);
  const SessionGuard session;
  bool video = false;
  bool refused = false;
  // Read before the first suspension, because the offer or invite may be gone once the permission
  // questions are answered.
  const bool offeredVideo =
      group ? CallManager::instance().groupCall()->invite().isVideo() : (CallManager::instance().pendingOffer() && CallManager::instance().pendingOffer()->hasVideo());
  // While locked, the guide is not shown and a missing microphone ends the attempt with a message.
  // Unlocked, a refusal does not stop the answer: a video call whose camera is refused is accepted
  // with video false, and the message after the accept says so.
  if (CallPushBridge::appLocked()) {
    const bool granted = co_await ensurePermissions(false);
    if (!self || !session) co_return;
    if (!granted) {
      MessageService::show(AppLocalizations::of(dialogContext()).text(tx::callUiMicNeededToAnswer));
      co_return;
    }
  } else {
    const bool granted = co_await requireCallPermissions(offeredVideo);
    if (!self || !session) co_return;
    video = offeredVideo && granted;
    refused = !granted;
  }
  try {
    if (group)
      co_await CallManager::instance().groups().acceptGroupCall(video);
    else
      co_await CallManager::instance().acceptCall(video);
  } catch (const PlatformException& e) {
    // The platform's own words, when it gave any.
    if (self && session && !e.message.isEmpty()) MessageService::show(e.message);
    // Failures end in these handlers and the console is not opened. A coroutine awaiting this one
    // therefore gets a normal return, not an exception.
    co_return;
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[CallOverlay] answer failed: ") + QString::fromUtf8(e.what());
    co_return;
  }
  if (!self || !session) co_return;
  if (refused && offeredVideo) MessageService::show(AppLocalizations::of(dialogContext()).text(tx::callUiAnsweredAudioOnly));
  co_await openCallConsole();
}

// The call may have ended between the drawing of the button and the press, so the offer is tested
// again.
QCoro::Task<> GlobalCallOverlay::declineIncoming() {
  if (CallManager::instance().pendingOffer()) co_await CallManager::instance().declineCall();
}

QCoro::Task<> GlobalCallOverlay::declineIncomingGroup() {
  if (CallManager::instance().hasPendingGroupInvite()) co_await CallManager::instance().groups().declineGroupCall();
}

QCoro::Task<> GlobalCallOverlay::openCallConsole() {
  // The alert is silenced before the test below, so a second request stops the ringing even while
  // the first is still opening the console.
  if (AccountSession::currentIfAny()) CallManager::instance().ringing().stopAlert();
  if (m_openingConsole) co_return;
  m_openingConsole = true;
  const QPointer<GlobalCallOverlay> self(this);
  const SessionGuard session;
  try {
    co_await CallPushBridge::ensureCallConsoleVisible();
  } catch (...) {
    // Asked for below all the same.
  }
  if (!self) co_return;
  // Cleared before the session is looked at. If it were skipped after an account change, the
  // console could not be opened again from here.
  m_openingConsole = false;
  if (session) CallPushBridge::requestIncomingCallPage();
}

// ---- Let AI answer

void GlobalCallOverlay::letAiAnswerIncoming() {
  // Works for a direct offer only, and not while an AI answer is under way or the panel is already
  // open.
  if (m_aiAnswering || m_aiPanelShown || !CallManager::instance().pendingOffer()) return;
  m_aiPanelShown = true;
  render();
}

void GlobalCallOverlay::cancelAiAnswer() {
  if (!m_aiPanelShown) return;
  m_aiPanelShown = false;
  render();
}

QCoro::Task<> GlobalCallOverlay::answerWithAi(AiGroupJoinChoice choice) {
  const QPointer<GlobalCallOverlay> self(this);
  // The panel is closed before the tests, so it goes away even when the call ended while the user
  // was choosing.
  m_aiPanelShown = false;
  render();
  if (m_aiAnswering || !CallManager::instance().pendingOffer()) co_return;
  m_aiAnswering = true;
  const SessionGuard session;
  AiOneToOneAdmission admission;
  bool failed = false;
  try {
    // The call is accepted first, with its permission questions, and the assistant is asked to
    // answer after that. m_aiAnswering spans both waits and keeps a second choice from starting
    // the same sequence.
    co_await acceptIncoming();
    if (!self) co_return;
    if (!session) throw std::runtime_error("the session ended");
    admission = co_await CallAssistant::current().answer(choice);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[CallOverlay] AI answer failed: ") + QString::fromUtf8(e.what());
    failed = true;
  }
  if (!self) co_return;
  m_aiAnswering = false;
  // Nothing is said after an account change, even if the step failed, because the message would
  // reach the wrong account's user.
  if (!session || admission.admitted) co_return;
  // The call stays answered whatever the AI's answer.
  const AppLocalizations& t = AppLocalizations::of(dialogContext());
  const QString reason = admission.reasonCode.value_or(QString());
  // A refusal that carries a reason code gets its own wording. An exception, or a refusal without
  // a code, gets the general failure text.
  MessageService::show(failed || reason.isEmpty() ? t.text(tx::aiCallsLetAiAnswerFailed) : aiCallBlockedLabel(t, reason));
}

// ---- messages

void GlobalCallOverlay::handleIncomingMessage(const QJsonObject& message) {
  // Counted ahead of the tests below, which decide only about the notification. One is shown when
  // the sender is known, their thread is not open and the app is in the foreground.
  UnreadService::instance().incrementDmCount();
  const QString sender = messageText(message, {"from", "fromUserId", "senderId"});
  if (sender.isEmpty()) return;
  if (ChatViewService::instance().isViewingThread(sender)) return;
  if (!appInForeground()) return;
  const QString name = messageText(message, {"fromName", "senderName", "displayName", "name"}).trimmed();
  const QString text = messageText(message, {"body", "text", "message"});
  alertQuietly([text, sender, name] { return IncomingCallNotificationService::instance().showDirectMessage(text, sender, name); });
}

void GlobalCallOverlay::handleIncomingGroupMessage(const QJsonObject& event) {
  const QString group = messageText(event, {"groupId", "GroupId"});
  if (group.isEmpty()) return;
  const QString sender = messageText(event, {"from", "From", "senderUserId", "SenderUserId", "fromUserId"});
  // Own messages are dropped before the unread count goes up. A message without a sender cannot be
  // recognised as the user's own, so it is counted.
  if (!sender.isEmpty() && sender == m_ownUserId) return;
  UnreadService::instance().incrementDmCount();
  if (ChatViewService::instance().isViewingThread(group)) return;
  if (!appInForeground()) return;
  const QString groupName = messageText(event, {"groupName", "GroupName", "roomName", "RoomName"}).trimmed();
  const QString senderName = messageText(event, {"fromName", "FromName", "senderName", "displayName"}).trimmed();
  QString text = messageText(event, {"text", "Text", "body", "message"});
  // Puts the sender in front, since the title names the group: "Ann" and "hi" become "Ann: hi".
  if (!senderName.isEmpty()) text = senderName + QStringLiteral(": ") + text;
  const QString title = groupName.isEmpty() ? AppLocalizations::of(dialogContext()).text(tx::msgGroupLabel) : groupName;
  alertQuietly([group, title, text] { return IncomingCallNotificationService::instance().showGroupMessage(group, title, text); });
}
