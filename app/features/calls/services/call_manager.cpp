// The manager itself (call_manager.h): what it keeps across calls, the
// status line, the names and identity it sends, the background effect that
// follows the calls' cameras, and the setters tests and stand-ins use.

#include "features/calls/services/call_manager.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "features/calls/services/call_background_effects.h"
#include "features/calls/services/call_remote_control.h"
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/desktop_call_attention.h"
#include "l10n/keys/call.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/group_call_mesh.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <memory>

QString callPhaseName(CallPhase phase) {
  switch (phase) {
    case CallPhase::idle:
      return QStringLiteral("CallPhase.idle");
    case CallPhase::ringing:
      return QStringLiteral("CallPhase.ringing");
    case CallPhase::calling:
      return QStringLiteral("CallPhase.calling");
    case CallPhase::connecting:
      return QStringLiteral("CallPhase.connecting");
    case CallPhase::inCall:
      break;
  }
  return QStringLiteral("CallPhase.inCall");
}

namespace {

// The last word of a call whose account ends: the hang-up goes out on the
// account's own hub connection, which stops afterwards.
QCoro::Task<> hangUpAndStop(std::unique_ptr<HubConnection> hub, QString peer) {
  if (!hub) co_return;
  // An empty peer means there is nobody to tell, and the hub is just stopped.
  if (hub->isConnected() && !peer.isEmpty()) {
    try {
      QJsonArray args{peer, QJsonObject{{QStringLiteral("reason"), QStringLiteral("hangup")}}};
      (void)co_await hub->invoke(QStringLiteral("SendHangUp"), args, Millis(3000));
    } catch (...) {
      // The peer's own timeouts end the call there.
    }
  }
  // Comes after the invocation was answered, failed or ran out of its 3 seconds, because the
  // hang-up travels on this very connection.
  co_await CallSignalRService::stopQuietly(std::move(hub));
}

// The arguments are taken by value, since the coroutine may outlive the caller's own.
QCoro::Task<> reactionThrough(QPointer<CallManager> manager, QString peer, QJsonObject event) {
  if (manager) co_await manager->reactions().send(std::move(peer), std::move(event));
}

}  // namespace

// Awaits the task and ends its exceptions here: they are reported under `site` and the awaiting
// caller carries on as if it had succeeded.
QCoro::Task<> CallTasks::quietly(QCoro::Task<> task, QString site) {
  try {
    co_await std::move(task);
  } catch (...) {
    AppErrors::reportCaught(site);
    // Best effort.
  }
}

DesktopCallAttention& DesktopCallAttention::instance() {
  return AppRoot::current().port<DesktopCallAttention, NoDesktopCallAttention>();
}

CallManager& CallManager::instance() { return AccountSession::current().get<CallManager>(); }

// Builds the manager through the other constructor with the app's host, then adds the session
// wiring that a manager of its own goes without.
CallManager::CallManager(AccountSession::Key key) : CallManager(std::make_unique<AppCallManagerHost>(key.session())) {
  m_session = &key.session();
  // The account's manager carries remote control and answers the
  // notifications' question whether a call was answered. Both are of this
  // session and go with it. The connections close first: a reaction sent
  // after this manager is gone goes nowhere.
  key.session().get<RemoteControlService>().setSender(
      [self = QPointer<CallManager>(this)](QString peer, QJsonObject event) -> QCoro::Task<> {
        // The lambda hands its captures to a free coroutine instead of being one itself: a
        // coroutine lambda would read them through the lambda object, which may be gone when it
        // resumes.
        return reactionThrough(self, std::move(peer), std::move(event));
      });
}

// The host comes first because the ICE servers, the ringing and the identity all take a reference
// to it. The hub link also gets the manager as its CallOwner, a private base that only the class
// itself can convert to.
CallManager::CallManager(std::unique_ptr<CallManagerHost> host, QObject* parent)
    : ChangeNotifier(parent),
      m_host(std::move(host)),
      m_ice(*m_host),
      m_ringing(*this, *this, *m_host),
      m_self(*m_host),
      m_hub(std::make_unique<CallHubLink>(*this, static_cast<CallOwner&>(*this))) {}

CallManager::~CallManager() {
  // Read before the call is destroyed below. Without a live one-to-one call it stays empty and no
  // hang-up is sent.
  const QString peer = m_call && m_call->isLive() ? m_call->peerUserId() : QString();
  // The connection is moved out of the hub link into a detached task, which needs nothing of this
  // manager and so can finish after it is gone.
  fireAndForget(hangUpAndStop(m_hub->release(), peer), QStringLiteral("call.account_end"));
  // The calls go before the hub link, so that it still exists while they are torn down.
  m_call.reset();
  m_group.reset();
  m_hub.reset();
}

// Counts each request, repeated ones too, and starts the work without waiting for it.
void CallManager::initialize() {
  ++m_initializeCount;
  fireAndForget(initializeAsync(), QStringLiteral("call.initialize"));
}

QCoro::Task<> CallManager::initializeAsync() {
  // The manager may be destroyed while the ICE servers load, so this pointer is checked before any
  // member is touched again.
  const QPointer<CallManager> self(this);
  m_hub->watch();
  co_await m_ice.ensure(3);
  // Requests cut short by the program closing end the loads: nothing more
  // starts then.
  if (!self || m_ice.closing()) co_return;
  co_await m_hub->connect();
}

void CallManager::reconnectForAccountSwitch() {
  // Cancelled first, so a retry still waiting cannot connect the hub again for the account being
  // left.
  m_hub->cancelRetry();
  // Taken before endCall, which lets go of the call that knows the peer. It is empty for a group
  // call, whose hub then stops without a SendHangUp.
  const QString peer = isCallLive() ? peerUserId() : QString();
  // The ringing offer belongs to the account being left: answering it from
  // the next account's hub could never connect.
  m_ringing.dropForAccountEnd();
  if (isCallLive()) {
    // The hang-up goes out on the old hub below, before it stops.
    fireAndForget(endCall(std::nullopt, false, false), QStringLiteral("call.account_switch.end"));
  }
  fireAndForget(hangUpAndStop(m_hub->release(), peer), QStringLiteral("call.account_switch"));
  m_ice.reset();
  notifyListeners();
}

QCoro::Task<> CallManager::enableLanSignaling(QString displayName, QString userId) {
  co_await m_hub->enableLan(std::move(displayName), std::move(userId));
}

QCoro::Task<> CallManager::disableLanSignaling() { co_await m_hub->disableLan(); }

void CallManager::callMediaChanged(const CallMediaState& before, const CallMediaState& after) {
  m_background.followMedia(before, after);
}

void CallManager::breadcrumb(const QString& message, const QString& level, const QVariantMap& data) {
  try {
    m_host->breadcrumb(message, QStringLiteral("call"), level, data);
  } catch (...) {
    // A breadcrumb never fails the operation it describes.
  }
}

// --- the current call

CallControls* CallManager::controls() const {
  // Both can exist at once, as when a group invite rings beside a one-to-one offer; the group call
  // then answers for phase, media and controls.
  if (m_group) return m_group.get();
  return m_call.get();
}

CallPhase CallManager::phase() const {
  const CallControls* current = controls();
  return current ? current->phase() : CallPhase::idle;
}

bool CallManager::isVideoCall() const {
  const CallControls* current = controls();
  return current && current->isVideo();
}

// Reads the one-to-one call even while a group call is the current one, so it can name a peer when
// phase() describes the group.
QString CallManager::peerUserId() const { return m_call ? m_call->peerUserId() : QString(); }

const CallMediaState& CallManager::media() const {
  // Static because a reference is returned, which must stay valid when there is no call to refer
  // to.
  static const CallMediaState none;
  const CallControls* current = controls();
  return current ? current->media() : none;
}

// Searches the one-to-one call first and then the group call, the peers' tracks before the user's
// own in each. A track unknown to the one-to-one call is still looked for in the group.
VideoRenderer* CallManager::trackRenderer(const QString& trackId) const {
  if (m_call) {
    if (VideoRenderer* remote = m_call->link().remoteVideo(trackId)) return remote;
    if (VideoRenderer* local = m_call->link().localVideo(trackId)) return local;
  }
  if (!m_group) return nullptr;
  if (VideoRenderer* remote = GroupCallMesh::remoteVideo(m_group->transport(), trackId)) return remote;
  return GroupCallMesh::localVideo(m_group->transport(), trackId);
}

bool CallManager::hasPendingGroupInvite() const { return m_group && m_group->invite().ringing; }

void CallManager::setStatusNotifying(const QString& status) {
  // The same text again notifies nobody. setStatus, by contrast, changes the line silently and
  // leaves notifying to its caller.
  if (m_status == status) return;
  m_status = status;
  notifyListeners();
}

const std::optional<PendingCallOffer>& CallManager::pendingOffer() const {
  static const std::optional<PendingCallOffer> none;
  return m_call ? m_call->pendingOffer() : none;
}

std::optional<QString> CallManager::incomingCallerLabel() const {
  if (!pendingOffer()) return std::nullopt;
  return m_labels.displayLabelFor(pendingOffer()->from);
}

std::optional<QString> CallManager::activeCallPeerLabel() const {
  if (!isCallLive()) return std::nullopt;
  // A group call counts here only once it has a transport; before that the label comes from the
  // one-to-one peer.
  if (m_group && m_group->transport()) {
    // The group's name, else the one who invited.
    for (const char* key : {"roomName", "name", "inviterName"}) {
      const QVariant value = m_group->roomInfo().value(QLatin1String(key));
      // A missing or null entry moves on to the next key. The first value present decides, and a
      // blank one leads to the general group label.
      if (!value.isValid() || value.isNull()) continue;
      const QString text = value.toString().trimmed();
      if (!text.isEmpty()) return CallPeerLabels::friendlyCallerName(text);
      break;
    }
    return CallPeerLabels::friendlyCallerName(AppLocalizations::of(nullptr).text(tx::callUiGroupCall));
  }
  const QString peer = peerUserId();
  if (peer.isEmpty()) return QStringLiteral("Halvix Caller");
  return m_labels.displayLabelFor(peer);
}

bool CallManager::callIsAnswered(const QString& callId) const {
  const CallControls* current = controls();
  // The call id and the phase come from the same current call, so the answer never mixes a group
  // call with a one-to-one call.
  return Call::answeredFor(current ? current->activeCallId() : std::nullopt, callId, phase());
}

// --- the setters

void CallManager::setCallState(CallPhase phase, QString peerUserId, bool video, std::optional<QString> message) {
  // Idle has no peer and no video, so leftover arguments must not make an unchanged idle state
  // look like a change below.
  if (phase == CallPhase::idle) {
    peerUserId.clear();
    video = false;
  }
  // Kept from before any change, because followPhase compares it with the phase reached
  // afterwards.
  const CallPhase before = this->phase();
  if (m_group) {
    // No message means the status is left alone, so it does not count as a difference. The peer is
    // ignored for a group.
    if (phase == m_group->phase() && video == m_group->isVideo() && (!message || message == m_status)) return;
    if (phase == CallPhase::idle) m_group->remoteControl().end();
    m_group->setVideo(video);
    m_group->progress().setPhase(phase, std::move(message));
    m_background.followPhase(before);
    return;
  }
  if (!m_call) {
    // With nothing to end, only the status line can change; no call is opened just to be idle.
    if (phase == CallPhase::idle) {
      if (message && message != m_status) {
        m_status = std::move(message);
        notifyListeners();
      }
      return;
    }
    // Opened idle, so the comparison below sees the requested phase as a change and setState
    // carries it out.
    openCall(CallPhase::idle, QString(), false);
  }
  if (phase == m_call->phase() && peerUserId == m_call->peerUserId() && video == m_call->isVideo() &&
      (!message || message == m_status))
    return;
  // Idle ends the call only when no offer rings in it. With an offer the call is kept to hold it,
  // and just its ids and state are cleared further down.
  if (phase == CallPhase::idle && !m_call->pendingOffer()) {
    if (message) m_status = std::move(message);
    // The call is gone after this, so the rest of the branch works only with the manager's own
    // members.
    finishCall();
    m_background.followPhase(before);
    notifyListeners();
    return;
  }
  if (phase == CallPhase::idle) m_call->setCallIds(std::nullopt, std::nullopt);
  m_call->setState(phase, std::move(peerUserId), video, std::move(message));
  m_background.followPhase(before);
}

void CallManager::setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite) {
  // The same offer and invite again must not restart the alert or its timeout.
  if (offer == pendingOffer() && groupInvite == hasPendingGroupInvite()) return;
  if (offer) {
    if (!m_call) openRingingCall(std::nullopt);
    m_call->setPendingOffer(offer);
  } else if (m_call) {
    m_call->setPendingOffer(std::nullopt);
    // An idle call existed only to hold the offer. One that is already connecting or in progress
    // outlives the offer being dropped.
    if (m_call->phase() == CallPhase::idle) finishCall();
  }
  if (groupInvite) {
    if (!m_group) openGroupCall(CallPhase::idle, false);
    m_group->invite().ringing = true;
  } else if (m_group && m_group->invite().ringing) {
    m_group->invite().ringing = false;
    // Likewise a group call that is idle and never got a transport was there for the invite alone,
    // while a joined one stays.
    if (!m_group->transport() && m_group->phase() == CallPhase::idle) finishGroupCall();
  }
  // The alert and its timeout are shared by the offer and the invite, so they stop only when
  // neither is left.
  if (!offer && !groupInvite) {
    m_ringing.stopTimeout();
    m_ringing.stopAlert();
    notifyListeners();
    return;
  }
  // Reached when at least one still rings, so dropping an offer while an invite remains rings on
  // with the label and kind read anew.
  m_ringing.ringFor(m_ringing.callerLabel(), m_ringing.isVideo());
  notifyListeners();
}

void CallManager::setMediaState(CallMediaState media) {
  CallControls* current = controls();
  // A call is opened to hold the streams, since media belongs to a call and not to the manager.
  if (!current) current = &openCall(CallPhase::idle, QString(), false);
  current->setMediaState(std::move(media));
}

void CallManager::setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming) {
  if (!m_call) openCall(CallPhase::idle, QString(), false);
  m_call->setCallIds(std::move(outgoing), std::move(incoming));
}

void CallManager::setQualityStats(std::optional<CallQualityStats> stats) {
  // Without a call the figures are dropped; unlike the setters around it, this one opens none.
  if (CallControls* current = controls()) current->setQualityStats(std::move(stats));
}

void CallManager::setRemoteMultiCamState(const QString& userId, MultiCamState state) {
  CallControls* current = controls();
  if (!current) current = &openCall(CallPhase::idle, QString(), false);
  // A reference into the call's own table, so the edits below change the call directly.
  QHash<QString, MultiCamState>& states = current->peerCameras();
  const MultiCamState before = states.value(userId, MultiCamState::single());
  // One camera or none is stored as no entry, which reads back as single(). The table therefore
  // holds only peers with two cameras or more.
  if (state.count < 2)
    states.remove(userId);
  else
    states.insert(userId, state);
  // Compares what a reader would see before and after: a count of 1 for a peer without an entry
  // changes nothing and notifies nobody.
  if (states.value(userId, MultiCamState::single()) != before) notifyListeners();
}
