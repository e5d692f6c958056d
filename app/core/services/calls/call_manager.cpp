/*
 * Holds the state of one account's calls and keeps the tones, timers, names and remote control in
 * step with it. The call flows go through setCallState(), which settles the peer, the video flag
 * and the call ids and then lets setPhase() switch the ringback and the duration clock and notify.
 * A ringing offer or group invite is kept beside the phase by setPendingIncoming(), with its own
 * alert and timeout. The LAN session is a child object that exists between enableLanSignaling()
 * and disableLanSignaling(), and LAN messaging is bound to it for that time.
 */
#include "core/services/calls/call_manager.h"

#include "core/runtime/async.h"
#include "core/services/calls/call_api.h"
#include "core/services/calls/call_audio_router.h"
#include "core/services/calls/call_ringtone_settings.h"
#include "core/services/lan/lan_call_signaling.h"
#include "core/services/lan/lan_messaging.h"
#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/services/signalr/hub_exception.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/message_service.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QRegularExpression>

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

const QString aiGroupParticipant = QStringLiteral("halvix-ai-group");

// The last word of a call whose account ends: the hang-up goes out on the
// account's own hub connection, which stops afterwards.
QCoro::Task<> hangUpAndStop(std::unique_ptr<HubConnection> hub, QString peer) {
  // The hub and the peer are held by value, so this can run on after the manager that released
  // them is gone.
  if (!hub) co_return;
  if (hub->isConnected() && !peer.isEmpty()) {
    try {
      QJsonArray args{peer, QJsonObject{{QStringLiteral("reason"), QStringLiteral("hangup")}}};
      (void)co_await hub->invoke(QStringLiteral("SendHangUp"), args, Millis(3000));
    } catch (...) {
      // The peer's own timeouts end the call there.
    }
  }
  // Reached after a failed or skipped hang-up too, so a released hub is stopped either way.
  co_await CallSignalRService::stopQuietly(std::move(hub));
}

}  // namespace

CallManager& CallManager::instance() { return AccountSession::current().get<CallManager>(); }

CallManager::CallManager(AccountSession::Key)
    : m_signaling(new CallSignalRService(this)), m_iceFetch([] { return CallApi::loadIceConfiguration(); }) {
  // The manager is looked up at each send instead of being captured: after a change of account the
  // reaction goes through the current manager, not a destroyed one.
  RemoteControlService::instance().setSender([](QString peer, QJsonObject event) -> QCoro::Task<> {
    return CallManager::instance().sendReaction(std::move(peer), std::move(event));
  });
}

// The account's session ends: a call being placed, connecting or in progress
// is hung up on the account's hub before it stops, a ringing offer stops
// ringing, and the LAN session goes with its parent.
CallManager::~CallManager() {
  // Timers and watches go first, so none of their callbacks can reach a manager that is being torn
  // down.
  m_hubRetryTimer.cancel();
  m_iceRestartTimer.cancel();
  m_durationTimer.cancel();
  m_pendingOfferTimer.cancel();
  QObject::disconnect(m_lifecycleWatch);
  QObject::disconnect(m_linksWatch);
  // An empty peer tells hangUpAndStop() to stop the hub without sending a hang-up.
  const QString peer = isCallLive() ? m_peerUserId : QString();
  fireAndForget(hangUpAndStop(m_signaling->releaseHub(), peer), QStringLiteral("call.account_end"));
  m_alertActive = false;
  m_chime.dispose();
  m_ringback.dispose();
}

void CallManager::initialize() {
  ++m_initializeCount;
  fireAndForget(initializeAsync(), QStringLiteral("call.initialize"));
}

void CallManager::reconnectForAccountSwitch() {
  m_hubRetryTimer.cancel();
  // The peer is read before setCallState() goes idle, which clears m_peerUserId; read later, the
  // hang-up would have no receiver.
  const QString peer = isCallLive() ? m_peerUserId : QString();
  // The ringing offer belongs to the account being left: answering it from
  // the next account's hub could never connect.
  dropRinging();
  if (isCallLive()) {
    cancelIceRestartTimer();
    setCallState(CallPhase::idle, {}, false, QStringLiteral("Call ended"));
  }
  fireAndForget(hangUpAndStop(m_signaling->releaseHub(), peer), QStringLiteral("call.account_switch"));
  m_hubConnected = false;
  m_hubConnecting = false;
  m_lastHubDropAt.reset();
  m_iceConfig.reset();
  notifyListeners();
}

void CallManager::dropRinging() {
  m_pendingOfferTimer.cancel();
  stopIncomingAlert();
  // Noted before the resets below wipe it. The phase goes back to idle only from ringing, so a
  // live call that an offer rang beside is left alone.
  const bool ringing = m_pendingOffer || m_pendingGroupInvite;
  m_pendingOffer.reset();
  m_pendingGroupInvite = false;
  if (ringing && m_phase == CallPhase::ringing) setPhase(CallPhase::idle);
}

// Without a message the previous status line stays. This notifies even when nothing changed;
// setCallState() is where repeats are filtered out.
void CallManager::setPhase(CallPhase phase, std::optional<QString> message) {
  m_phase = phase;
  if (message) m_status = std::move(message);
  if (phase == CallPhase::calling && !CallAudioRouter::outputMuted())
    m_ringback.start();
  else
    m_ringback.stop();
  if (phase == CallPhase::inCall) {
    // Entering inCall again, for example when only the video flag changed, keeps the first start
    // time and the running clock, so the duration does not jump back.
    if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
    stopIncomingAlert();
    if (!m_durationTimer.isActive()) startDurationClock();
  } else {
    // Leaving inCall forgets the start time: a call that goes back to connecting counts from 0
    // when it is in call again.
    m_connectedAt.reset();
    m_durationSeconds = 0;
    stopDurationClock();
  }
  notifyListeners();
}

void CallManager::startDurationClock() {
  if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
  m_durationTimer = Clock::instance().startTimer(Millis(1000), true, this, [this] {
    if (!m_connectedAt) return;
    // Taken from the start time rather than counted up per tick, so a late tick loses nothing: a
    // call connected at 10:00:00 shows 65 at 10:01:05.
    m_durationSeconds = static_cast<int>(m_connectedAt->secsTo(Clock::instance().nowUtc()));
    notifyListeners();
  });
}

void CallManager::stopDurationClock() {
  m_durationTimer.cancel();
  m_durationSeconds = 0;
}

void CallManager::startIncomingAlert() {
  // A second offer during the alert does not start the chime over.
  if (m_alertActive) return;
  m_alertActive = true;
  // Loaded at each start, so a newly chosen ringtone is heard with the next alert.
  m_chime.setTone(CallRingtoneSettings::playable(CallRingtoneSettings::load()));
  m_chime.start();
}

void CallManager::stopIncomingAlert() {
  if (!m_alertActive) return;
  m_alertActive = false;
  m_chime.stop();
}

void CallManager::registerPeerLabel(const QString& userId, const QString& name) {
  const QString trimmed = name.trimmed();
  // A blank name is ignored instead of wiping the label already known for this peer.
  if (userId.isEmpty() || trimmed.isEmpty()) return;
  m_peerLabels.insert(userId, trimmed);
}

std::optional<QString> CallManager::peerLabelFor(const QString& userId) const {
  const QString label = m_peerLabels.value(userId).trimmed();
  if (label.isEmpty()) return std::nullopt;
  return label;
}

// The AI participant has a fixed name; a peer without a registered label gets the generic caller
// name from friendlyCallerName().
QString CallManager::displayLabelFor(const QString& userId) const {
  if (userId == aiGroupParticipant) return QStringLiteral("Halvix AI");
  return friendlyCallerName(peerLabelFor(userId));
}

std::optional<QString> CallManager::incomingCallerLabel() const {
  if (!m_pendingOffer) return std::nullopt;
  return displayLabelFor(m_pendingOffer->from);
}

std::optional<QString> CallManager::activeCallPeerLabel() const {
  if (!isCallLive()) return std::nullopt;
  if (m_peerUserId.isEmpty()) return QStringLiteral("Halvix Caller");
  return displayLabelFor(m_peerUserId);
}

QString CallManager::friendlyCallerName(const std::optional<QString>& name) {
  // Matches raw ids that should not be shown as names: eight hex digits, a dash and at least 20
  // more hex digits or dashes (a UUID has 27 there), or 24 and more hex digits without dashes.
  static const QRegularExpression identifier(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F-]{20,}$|^[0-9a-fA-F]{24,}$"));
  const QString trimmed = name.value_or(QString()).trimmed();
  if (trimmed.isEmpty() || trimmed.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0 ||
      identifier.match(trimmed).hasMatch())
    return QStringLiteral("Halvix Caller");
  // Tested before "hub", so a name holding both words becomes the support name.
  if (trimmed.contains(QLatin1String("support"), Qt::CaseInsensitive)) return QStringLiteral("Halvix Support");
  // "Office Hub" is wrapped in the product's hub name, while a name that already starts with the
  // product's passes unchanged.
  if (trimmed.contains(QLatin1String("hub"), Qt::CaseInsensitive) &&
      !trimmed.startsWith(QLatin1String("halvix"), Qt::CaseInsensitive))
    return QStringLiteral("Halvix Hub (") + trimmed + QLatin1Char(')');
  return trimmed;
}

QString CallManager::markAiCallerName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return name;
  // An existing mark in any letter case is kept, so marking twice adds nothing: "Nora" gives "Nora
  // (AI)", and that gives itself.
  if (trimmed.toLower().endsWith(QLatin1String("(ai)"))) return trimmed;
  return trimmed + QStringLiteral(" (AI)");
}

bool CallManager::callAnsweredForId(const std::optional<QString>& activeCallId, const QString& callId, CallPhase phase) {
  if (phase != CallPhase::connecting && phase != CallPhase::inCall) return false;
  // An id missing on either side counts as a match, since an offer may come without one. Only two
  // different ids make the answer false in these phases.
  if (callId.isEmpty() || !activeCallId || activeCallId->isEmpty()) return true;
  return *activeCallId == callId;
}

bool CallManager::callIsAnswered(const QString& callId) const {
  // The outgoing id takes precedence; the incoming one is used only when there is no outgoing id.
  return callAnsweredForId(m_outgoingCallId ? m_outgoingCallId : m_incomingCallId, callId, m_phase);
}

void CallManager::setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming) {
  m_outgoingCallId = std::move(outgoing);
  m_incomingCallId = std::move(incoming);
}

// Ringing does not count, so the destructor and an account switch send no hang-up for an offer
// that was not answered.
bool CallManager::isCallLive() const {
  return m_phase == CallPhase::calling || m_phase == CallPhase::connecting || m_phase == CallPhase::inCall;
}

void CallManager::setCallState(CallPhase phase, QString peerUserId, bool video, std::optional<QString> message) {
  // Idle has no peer and no video, whatever the caller passed.
  if (phase == CallPhase::idle) {
    peerUserId.clear();
    video = false;
  }
  // A repeat of the current state ends here without a notification. A missing message counts as
  // unchanged, which is why callers that changed something else notify themselves.
  if (phase == m_phase && peerUserId == m_peerUserId && video == m_video && (!message || message == m_status)) return;
  const bool peerChanged = peerUserId != m_peerUserId;
  m_peerUserId = std::move(peerUserId);
  m_video = video;
  // Remote control belongs to one peer and must not carry over to the next one.
  if (phase == CallPhase::idle || peerChanged) RemoteControlService::instance().reset();
  // Cleared before setPhase() notifies, so listeners of the idle phase do not find the ids of the
  // ended call.
  if (phase == CallPhase::idle) setCallIds(std::nullopt, std::nullopt);
  // setPhase() overwrites m_phase, and the effects step afterwards needs the phase that was left.
  const CallPhase before = m_phase;
  setPhase(phase, std::move(message));
  followEffectsForPhase(before);
}

void CallManager::setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite) {
  // The same offer again neither restarts the alert nor extends the 60 seconds. The comparison
  // covers all fields, so an offer with a new description does start the timeout over.
  if (offer == m_pendingOffer && groupInvite == m_pendingGroupInvite) return;
  m_pendingOffer = offer;
  m_pendingGroupInvite = groupInvite;
  if (!offer && !groupInvite) {
    m_pendingOfferTimer.cancel();
    stopIncomingAlert();
    notifyListeners();
    return;
  }
  startIncomingAlert();
  m_pendingOfferTimer = Clock::instance().startTimer(ringingTimeout, false, this, [this] {
    m_pendingOfferTimer = ClockTimer();
    // Copied before the offer is reset below. A group invite alone has no caller here, so its
    // timeout sends no hang-up.
    const QString caller = m_pendingOffer ? m_pendingOffer->from : QString();
    if (!caller.isEmpty() && m_signaling->isConnected())
      fireAndForget(m_signaling->sendHangUp(caller, QJsonObject{{QStringLiteral("reason"), QStringLiteral("timeout")}}),
                    QStringLiteral("call.ringing_timeout"));
    stopIncomingAlert();
    m_pendingOffer.reset();
    m_pendingGroupInvite = false;
    // An offer that times out beside a live call leaves that call's phase and status alone.
    // setPhase() notifies by itself, so only the other branch has to.
    if (m_phase == CallPhase::ringing)
      setPhase(CallPhase::idle, QStringLiteral("Call timed out"));
    else
      notifyListeners();
  });
  notifyListeners();
}

namespace {
CallManager::AssistantOpener& assistantOpener() {
  // Held by the app root under its own tag, not by a manager, so one installed opener serves the
  // managers of successive accounts.
  return AppRoot::current().value<struct AssistantOpenerTag, CallManager::AssistantOpener>();
}
}  // namespace

void CallManager::setAssistantOpener(AssistantOpener opener) { assistantOpener() = std::move(opener); }

QCoro::Task<> CallManager::startCall(QString peerUserId, bool) {
  // The assistant's target is its voice conversation, never a peer call.
  if (peerUserId == QLatin1String(assistantTarget)) {
    // A copy, because another opener may be installed while this one is awaited, which would
    // destroy the function being run.
    if (const AssistantOpener opener = assistantOpener()) {
      const bool opened = co_await opener();
      if (!opened) MessageService::show(AppLocalizations::of(nullptr).commCallAiAssistantUnavailable());
      co_return;
    }
  }
  throw CallUnavailableError();
}

QCoro::Task<> CallManager::endCall(std::optional<QString> endStatus, bool, bool) {
  cancelIceRestartTimer();
  // Cleared without a notification of its own, so listeners first hear of it together with the
  // idle phase.
  m_media = {};
  setCallState(CallPhase::idle, {}, false, std::move(endStatus));
  // setCallState() returns early when the call was already idle with the same status; this still
  // announces the cleared media.
  notifyListeners();
  co_return;
}

QCoro::Task<> CallManager::acceptCall(bool) {
  if (!m_pendingOffer) co_return;
  throw CallUnavailableError();
}

QCoro::Task<> CallManager::declineCall() {
  if (!m_pendingOffer) co_return;
  // Cancelled first, so the timeout cannot fire later and replace the status with "Call timed
  // out".
  m_pendingOfferTimer.cancel();
  stopIncomingAlert();
  m_pendingOffer.reset();
  setCallState(CallPhase::idle, {}, false, QStringLiteral("Call declined"));
  notifyListeners();
}

QCoro::Task<> CallManager::acceptGroupCall(bool) {
  if (!m_pendingGroupInvite) co_return;
  m_status = QStringLiteral("Failed to join group call");
  notifyListeners();
}

QCoro::Task<> CallManager::declineGroupCall() {
  if (!m_pendingGroupInvite) co_return;
  m_pendingOfferTimer.cancel();
  stopIncomingAlert();
  m_pendingGroupInvite = false;
  m_groupInviter.clear();
  m_groupRoomInfo.clear();
  setCallState(CallPhase::idle, {}, false, QStringLiteral("Group call declined"));
  notifyListeners();
}

QCoro::Task<std::optional<QString>> CallManager::startGroupCall(QStringList, QVariantMap, bool) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CallManager::upgradeToGroup(QString, QVariantMap) { co_return std::nullopt; }

QCoro::Task<> CallManager::inviteToGroup(QString, QVariantMap) { co_return; }

void CallManager::setInviterIdentity(const QVariantMap& identity) {
  // A key given again takes the new value, and keys not mentioned keep theirs.
  for (auto it = identity.constBegin(); it != identity.constEnd(); ++it) m_inviterIdentity.insert(it.key(), it.value());
}

bool CallManager::pendingGroupInviteIsVideo() const {
  if (!m_pendingGroupInvite) return false;
  for (const char* key : {"video", "isVideo", "callType"}) {
    const QVariant v = m_groupRoomInfo.value(QLatin1String(key));
    // The first key that holds a value decides alone: "video" set to false gives a voice call even
    // when "callType" says "video".
    if (!v.isValid() || v.isNull()) continue;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    return text == u"true" || text == u"video";
  }
  return false;
}

void CallManager::setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo) {
  m_groupInviter = std::move(inviterId);
  m_groupRoomInfo = std::move(roomInfo);
  notifyListeners();
}

void CallManager::setMediaState(CallMediaState media) {
  if (media == m_media) return;
  // The former media is kept because the effects step gets both: the old state as its argument and
  // the new one in m_media.
  const CallMediaState before = std::exchange(m_media, std::move(media));
  followEffectsForMedia(before);
  notifyListeners();
}

void CallManager::setGroupCall(GroupCallTransport* transport, QStringList participantIds,
                               QStringList pendingInviteeIds, QStringList sharingIds) {
  // Without a transport the lists are emptied whatever was passed, so group lists exist only
  // during a group call.
  m_groupTransport = transport;
  m_groupParticipants = transport ? std::move(participantIds) : QStringList();
  m_groupInvitees = transport ? std::move(pendingInviteeIds) : QStringList();
  m_groupSharing = transport ? std::move(sharingIds) : QStringList();
  notifyListeners();
}

void CallManager::setCallHub(HubConnection* hub) { m_callHub = hub; }

QCoro::Task<> CallManager::sendReaction(QString peerUserId, QJsonObject reaction) {
  // The set hub is not owned: the pointer turns null when the hub is destroyed, and the reaction
  // then takes the manager's own signaling.
  QPointer<HubConnection> hub = m_callHub;
  if (!hub) {
    co_await m_signaling->sendReaction(std::move(peerUserId), std::move(reaction));
    co_return;
  }
  QJsonArray arguments;
  arguments.append(peerUserId);
  arguments.append(reaction);
  co_await hub->send(QStringLiteral("SendReaction"), arguments);
}

void CallManager::handleReaction(const QString& senderUserId, const QJsonObject& reaction) {
  if (reaction.value(QLatin1String("type")).toString() != QLatin1String("remoteControl")) return;
  // Outside a live call nothing is passed on. During one, the call's peer goes along with the
  // sender, so the receiver can compare the two.
  if (!isCallLive()) return;
  RemoteControlService::instance().handleInbound(senderUserId, reaction, m_peerUserId);
}


namespace {

QCoro::Task<> sendLanMessage(QPointer<LanCallSignaling> session, QString to, OrderedJson payload) {
  // LAN messaging may still hold this sender after the session has gone; throwing tells it the
  // message was not sent.
  if (!session) throw LanPeerUnreachable(to);
  co_await session->sendMessage(std::move(to), std::move(payload));
}

}  // namespace

QCoro::Task<> CallManager::handleInbound(QString kind, QString from, QJsonObject payload) {
  // Nothing is awaited here; the task is returned because the LAN handlers are expected to give
  // one.
  Q_EMIT lanSignalReceived(kind, from, payload);
  co_return;
}

QCoro::Task<> CallManager::enableLanSignaling(QString displayName, QString userId) {
  if (m_lan) co_return;
  auto* session = new LanCallSignaling(userId, displayName, this);
  // The session can be destroyed while connect() is awaited; this pointer turns null then, where
  // the raw one would dangle.
  QPointer<LanCallSignaling> guard(session);
  // Makes one handler per signal kind. Keeping the bare pointer is fine because the kinds are
  // string literals, which live as long as the program.
  auto inbound = [this](const char* kind) {
    return [this, kind](QString from, QJsonObject payload) {
      return handleInbound(QString::fromLatin1(kind), std::move(from), std::move(payload));
    };
  };
  LanSignalingHandlers handlers;
  handlers.offer = inbound("offer");
  handlers.answer = inbound("answer");
  handlers.ice = inbound("ice");
  handlers.hangUp = inbound("hangup");
  handlers.decline = inbound("decline");
  handlers.message = [](QString from, QJsonObject payload) {
    return LanMessaging::instance().handleInbound(std::move(from), std::move(payload));
  };
  handlers.status = [](bool) {};
  try {
    co_await session->connect(std::move(handlers));
  } catch (...) {
    // m_lan is set only after a successful connect, so a failure has just this session to remove
    // before the caller gets the exception.
    if (guard) guard->deleteLater();
    throw;
  }
  // The session is the manager's child, so a null guard can mean that the manager is gone as well;
  // its members must not be touched from here.
  if (!guard) co_return;
  if (m_lan) {
    // Another enable won meanwhile; this one is not needed.
    guard->deleteLater();
    co_return;
  }
  m_lan = session;
  // The sender captures only the guarded session and not the manager, so it may outlive both.
  LanMessaging::instance().bind(userId, [guard](QString to, OrderedJson payload) {
    return sendLanMessage(guard, std::move(to), std::move(payload));
  });
  notifyListeners();
}

QCoro::Task<> CallManager::disableLanSignaling() {
  QPointer<LanCallSignaling> session = m_lan;
  if (!session) co_return;
  // Cleared before the await, so a second disable returns at once and lanPeers() is empty while
  // the session is still closing.
  m_lan = nullptr;
  LanMessaging::instance().unbind();
  notifyListeners();
  co_await session->dispose();
  // Checked again because the session may have been destroyed, along with its parent, while
  // dispose() was awaited.
  if (session) session->deleteLater();
}

QList<LanCallPeer> CallManager::lanPeers() const { return m_lan ? m_lan->peers() : QList<LanCallPeer>(); }

LanCallDiscovery* CallManager::lanPeersStream() const { return m_lan ? m_lan->peersStream() : nullptr; }
