// The manager itself (call_manager.h) and the call state every part shares
// (call_state.h), with the small steps of other parts that work on that state.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager_internal.h"
#include "features/calls/services/call_ringtone_settings.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/desktop_call_attention.h"
#include "features/calls/services/group_call_session.h"
#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/runtime/service_owner.h"
#include "l10n/keys/call.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>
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

// The last word of a call whose account ends: the hang-up goes out on the
// account's own hub connection, which stops afterwards.
QCoro::Task<> hangUpAndStop(std::unique_ptr<HubConnection> hub, QString peer) {
  if (!hub) co_return;
  if (hub->isConnected() && !peer.isEmpty()) {
    try {
      QJsonArray args{peer, QJsonObject{{QStringLiteral("reason"), QStringLiteral("hangup")}}};
      (void)co_await hub->invoke(QStringLiteral("SendHangUp"), args, Millis(3000));
    } catch (...) {
      // The peer's own timeouts end the call there.
    }
  }
  co_await CallSignalRService::stopQuietly(std::move(hub));
}

}  // namespace

DesktopCallAttention& DesktopCallAttention::instance() {
  return AppRoot::current().port<DesktopCallAttention, NoDesktopCallAttention>();
}

CallManager& CallManager::instance() { return AccountSession::current().get<CallManager>(); }

namespace {
QCoro::Task<> reactionThrough(QPointer<CallManager> manager, QString peer, QJsonObject event) {
  if (manager) co_await manager->sendReaction(std::move(peer), std::move(event));
}
}  // namespace

CallManager::CallManager(AccountSession::Key key)
    : CallManager(std::make_unique<AppCallManagerHost>(key.session())) {
  m_session = &key.session();
  // The account's manager carries remote control and answers the
  // notifications' question whether a call was answered. Both are of this
  // session and go with it.
  // The connections close first: a reaction sent after this manager is gone
  // goes nowhere.
  key.session().get<RemoteControlService>().setSender(
      [self = QPointer<CallManager>(this)](QString peer, QJsonObject event) -> QCoro::Task<> {
        return reactionThrough(self, std::move(peer), std::move(event));
      });
}

CallState::CallState(std::unique_ptr<CallManagerHost> host, QObject* parent)
    : ChangeNotifier(parent), m_host(std::move(host)), m_signaling(new CallSignalRService(m_host->hubAccess(), this)) {}

CallState::~CallState() = default;

CallManager& CallState::manager() { return static_cast<CallManager&>(*this); }
const CallManager& CallState::manager() const { return static_cast<const CallManager&>(*this); }

CallManager::CallManager(std::unique_ptr<CallManagerHost> host, QObject* parent)
    : CallSharing(std::move(host), parent) {
  m_ownLink = std::make_unique<OwnPeerLink>(*this);
  m_iceFetch = [host = m_host.get()] { return host->loadIceConfiguration(); };
  m_stats = std::make_unique<CallStatsPoller>(statsSources());
  // The link's grade reaches the screens as it changes.
  QObject::connect(m_stats.get(), &CallStatsPoller::qualityChanged, this,
                   [this](CallQuality grade) { setQualityStats(CallQualityStats{grade}); });
  // Routes the system switched to by itself reach the screens.
  QObject::connect(&CallAudioRouter::routeChanges(), &AudioRouteChanges::involuntaryRouteChange, this,
                   [this](AudioRoute route) {
                     m_audioRoute.setValue(route);
                     notifyListeners();
                   });
}

// The manager's end: a call being placed, connecting or in progress is hung
// up on its hub before it stops, a ringing offer stops ringing, the media
// and the LAN session go with it.
CallManager::~CallManager() {
  m_hubRetryTimer.cancel();
  m_iceRestartTimer.cancel();
  m_durationTimer.cancel();
  m_pendingOfferTimer.cancel();
  m_connectionTimer.cancel();
  m_disconnectGuard.cancel();
  m_offerResendTimer.cancel();
  QObject::disconnect(m_lifecycleWatch);
  QObject::disconnect(m_linksWatch);
  if (m_ownTransport) {
    m_ownTransport->dispose();
    m_groupTransport = nullptr;
    m_ownTransport.reset();
  }
  const QString peer = isCallLive() ? m_peerUserId : QString();
  fireAndForget(hangUpAndStop(m_signaling->releaseHub(), peer), QStringLiteral("call.account_end"));
  stopIncomingAlert();
  m_chime.dispose();
  m_ringback.dispose();
  if (m_pc) {
    QObject::disconnect(m_pc.get(), nullptr, this, nullptr);
    m_pc->close();
    m_pc.release()->deleteLater();
  }
  if (m_local) m_local->stopAll();
  m_local.reset();
  if (m_lan) {
    m_host->unbindLanMessaging();
    QPointer<LanCallSignaling> lan = m_lan;
    lan->setParent(nullptr);
    fireAndForget(
        [](QPointer<LanCallSignaling> session) -> QCoro::Task<> {
          if (session) co_await session->dispose();
          if (session) session->deleteLater();
        }(lan),
        QStringLiteral("call.lan_end"));
  }
}

void CallManager::initialize() {
  ++m_initializeCount;
  fireAndForget(initializeAsync(), QStringLiteral("call.initialize"));
}

void CallState::breadcrumb(const QString& message, const QString& level, const QVariantMap& data) {
  try {
    m_host->breadcrumb(message, QStringLiteral("call"), level, data);
  } catch (...) {
    // A breadcrumb never fails the operation it describes.
  }
}

void CallManager::reconnectForAccountSwitch() {
  m_hubRetryTimer.cancel();
  const QString peer = isCallLive() ? m_peerUserId : QString();
  // The ringing offer belongs to the account being left: answering it from
  // the next account's hub could never connect.
  dropRingingForAccountEnd();
  if (isCallLive()) {
    // The hang-up goes out on the old hub below, before it stops.
    fireAndForget(endCall(std::nullopt, false, false), QStringLiteral("call.account_switch.end"));
  }
  fireAndForget(hangUpAndStop(m_signaling->releaseHub(), peer), QStringLiteral("call.account_switch"));
  m_hubConnected = false;
  m_hubConnecting = false;
  m_lastHubDropAt.reset();
  m_iceConfig.reset();
  notifyListeners();
}

void CallIncoming::dropRingingForAccountEnd() {
  m_pendingOfferTimer.cancel();
  stopIncomingAlert();
  const bool ringing = m_pendingOffer || m_pendingGroupInvite;
  if (m_pendingOffer) {
    rememberEndedCall(m_pendingOffer->callId.isEmpty() ? m_incomingCallId : m_pendingOffer->callId);
    if (!isCallLive()) m_incomingCallId.reset();
  }
  m_pendingOffer.reset();
  m_pendingGroupInvite = false;
  if (ringing && m_phase == CallPhase::ringing) setPhase(CallPhase::idle);
}

void CallState::setPhase(CallPhase phase, std::optional<QString> message) {
  const bool enteredCall = phase == CallPhase::inCall && m_phase != CallPhase::inCall;
  m_phase = phase;
  if (enteredCall)
    m_stats->start();
  else if (phase != CallPhase::inCall)
    m_stats->stop();
  if (message) m_status = std::move(message);
  if (phase == CallPhase::calling && !CallAudioRouter::outputMuted())
    m_ringback.start();
  else
    m_ringback.stop();
  if (phase == CallPhase::inCall) {
    if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
    manager().stopIncomingAlert();
    if (!m_durationTimer.isActive()) startDurationClock();
  } else {
    m_connectedAt.reset();
    m_durationSeconds = 0;
    stopDurationClock();
  }
  notifyListeners();
}

void CallState::setStatusNotifying(const QString& status) {
  if (m_status == status) return;
  m_status = status;
  notifyListeners();
}

void CallState::startDurationClock() {
  if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
  m_durationTimer = Clock::instance().startTimer(Millis(1000), true, this, [this] {
    if (!m_connectedAt) return;
    m_durationSeconds = static_cast<int>(m_connectedAt->secsTo(Clock::instance().nowUtc()));
    notifyListeners();
  });
}

void CallState::stopDurationClock() {
  m_durationTimer.cancel();
  m_durationSeconds = 0;
}

QString CallIncoming::ringingCallerLabel() const {
  if (m_pendingOffer) return displayLabelFor(m_pendingOffer->from);
  if (m_pendingGroupInvite && !m_groupInviter.isEmpty()) return displayLabelFor(m_groupInviter);
  return QStringLiteral("Halvix Caller");
}

bool CallIncoming::ringingIsVideo() const {
  if (m_pendingOffer) return incomingOfferHasVideo();
  if (m_pendingGroupInvite) return manager().pendingGroupInviteIsVideo();
  return m_video;
}

void CallIncoming::startIncomingAlert() {
  if (m_alertActive) return;
  m_alertActive = true;
  try {
    m_host->attention().raiseForIncomingCall(
        ringingCallerLabel(),
        ringingIsVideo() ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call"));
  } catch (...) {
    // The ringing goes on without the desktop's attention.
  }
  try {
    m_chime.setTone(CallRingtoneSettings::playable(CallRingtoneSettings::load()));
    m_chime.start();
  } catch (...) {
    // The ringing goes on silently: the card and the status still show.
  }
}

void CallIncoming::stopIncomingAlert() {
  if (!m_alertActive) return;
  m_alertActive = false;
  try {
    m_chime.stop();
  } catch (...) {
    // It stops either way.
  }
  try {
    m_host->attention().clear();
  } catch (...) {
    // The notification closes with the app at the latest.
  }
}

void CallState::registerPeerLabel(const QString& userId, const QString& name) {
  const QString trimmed = name.trimmed();
  if (userId.isEmpty() || trimmed.isEmpty()) return;
  m_peerLabels.insert(userId, trimmed);
}

std::optional<QString> CallState::peerLabelFor(const QString& userId) const {
  const QString label = m_peerLabels.value(userId).trimmed();
  if (label.isEmpty()) return std::nullopt;
  return label;
}

QString CallState::displayLabelFor(const QString& userId) const {
  if (CallRoom::isAiGroupParticipant(userId)) return QStringLiteral("Halvix AI");
  return friendlyCallerName(peerLabelFor(userId));
}

std::optional<QString> CallState::incomingCallerLabel() const {
  if (!m_pendingOffer) return std::nullopt;
  return displayLabelFor(m_pendingOffer->from);
}

std::optional<QString> CallState::activeCallPeerLabel() const {
  if (!isCallLive()) return std::nullopt;
  if (m_groupTransport) {
    // The group's name, else the one who invited.
    for (const char* key : {"roomName", "name", "inviterName"}) {
      const QVariant value = m_roomInfo.value(QLatin1String(key));
      if (!value.isValid() || value.isNull()) continue;
      const QString text = value.toString().trimmed();
      if (!text.isEmpty()) return friendlyCallerName(text);
      break;
    }
    return friendlyCallerName(AppLocalizations::of(nullptr).text(tx::callUiGroupCall));
  }
  if (m_peerUserId.isEmpty()) return QStringLiteral("Halvix Caller");
  return displayLabelFor(m_peerUserId);
}

QString CallState::friendlyCallerName(const std::optional<QString>& name) {
  static const QRegularExpression identifier(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F-]{20,}$|^[0-9a-fA-F]{24,}$"));
  const QString trimmed = name.value_or(QString()).trimmed();
  if (trimmed.isEmpty() || trimmed.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0 ||
      identifier.match(trimmed).hasMatch())
    return QStringLiteral("Halvix Caller");
  if (trimmed.contains(QLatin1String("support"), Qt::CaseInsensitive)) return QStringLiteral("Halvix Support");
  if (trimmed.contains(QLatin1String("hub"), Qt::CaseInsensitive) &&
      !trimmed.startsWith(QLatin1String("halvix"), Qt::CaseInsensitive))
    return QStringLiteral("Halvix Hub (") + trimmed + QLatin1Char(')');
  return trimmed;
}

QString CallState::markAiCallerName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return name;
  if (trimmed.toLower().endsWith(QLatin1String("(ai)"))) return trimmed;
  return trimmed + QStringLiteral(" (AI)");
}

bool CallRoom::isAiGroupParticipant(const QString& userId) {
  return userId.toLower() == QLatin1String("halvix-ai-group");
}

namespace {
CallManager::AssistantOpener& installedAssistantOpener() {
  return CallsProcessState::instance().assistantOpener.get();
}
}  // namespace

void CallOutgoing::setAssistantOpener(AssistantOpener opener) { installedAssistantOpener() = std::move(opener); }

CallManager::AssistantOpener CallOutgoing::assistantOpener() { return installedAssistantOpener(); }

bool CallOutgoing::isHalvixAiCallTarget(const QString& text) {
  static const QStringList names = {
      QStringLiteral("halvixai"),     QStringLiteral("halvix"),      QStringLiteral("halvixassistant"),
      QStringLiteral("qovai"),        QStringLiteral("qov"),         QStringLiteral("ai"),
      QStringLiteral("aiassistant"),  QStringLiteral("assistant"),   QStringLiteral("theai"),
      QStringLiteral("theassistant"), QStringLiteral("myassistant"), QStringLiteral("هوشمصنوعی"),
      QStringLiteral("دستیار"),       QStringLiteral("دستیارهوشمند")};
  QString kept;
  for (const QChar c : text.trimmed().toLower()) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u >= 0x0600 && u <= 0x06ff)) kept.append(c);
  }
  return names.contains(kept);
}

bool CallState::callAnsweredForId(const std::optional<QString>& activeCallId, const QString& callId, CallPhase phase) {
  if (phase != CallPhase::connecting && phase != CallPhase::inCall) return false;
  if (callId.isEmpty() || !activeCallId || activeCallId->isEmpty()) return true;
  return *activeCallId == callId;
}

bool CallState::callIsAnswered(const QString& callId) const {
  return callAnsweredForId(manager().activeCallId(), callId, m_phase);
}

std::optional<QString> CallOutgoing::activeCallId() const {
  return m_outgoingCallId ? m_outgoingCallId : m_incomingCallId;
}

void CallState::setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming) {
  m_outgoingCallId = std::move(outgoing);
  m_incomingCallId = std::move(incoming);
}

bool CallState::isCallLive() const {
  return m_phase == CallPhase::calling || m_phase == CallPhase::connecting || m_phase == CallPhase::inCall;
}

void CallState::setCallState(CallPhase phase, QString peerUserId, bool video, std::optional<QString> message) {
  if (phase == CallPhase::idle) {
    peerUserId.clear();
    video = false;
  }
  if (phase == m_phase && peerUserId == m_peerUserId && video == m_video && (!message || message == m_status)) return;
  const bool peerChanged = peerUserId != m_peerUserId;
  m_peerUserId = std::move(peerUserId);
  m_video = video;
  if (phase == CallPhase::idle || peerChanged) m_host->resetRemoteControl();
  if (phase == CallPhase::idle) setCallIds(std::nullopt, std::nullopt);
  const CallPhase before = m_phase;
  setPhase(phase, std::move(message));
  manager().followEffectsForPhase(before);
}

void CallIncoming::setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite) {
  if (offer == m_pendingOffer && groupInvite == m_pendingGroupInvite) return;
  m_pendingOffer = offer;
  m_pendingGroupInvite = groupInvite;
  if (!offer && !groupInvite) {
    m_pendingOfferTimer.cancel();
    stopIncomingAlert();
    notifyListeners();
    return;
  }
  if (offer && !offer->callId.isEmpty()) m_incomingCallId = offer->callId;
  startIncomingAlert();
  scheduleRingingTimeout();
  notifyListeners();
}

bool CallGroup::pendingGroupInviteIsVideo() const {
  if (!m_pendingGroupInvite) return false;
  for (const char* key : {"video", "isVideo", "callType"}) {
    const QVariant v = m_groupRoomInfo.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) continue;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    return text == u"true" || text == u"video";
  }
  return false;
}

void CallGroup::setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo) {
  m_groupInviter = std::move(inviterId);
  m_groupRoomInfo = std::move(roomInfo);
  notifyListeners();
}

void CallStreams::setMediaState(CallMediaState media) {
  if (media == m_media) return;
  const CallMediaState before = std::exchange(m_media, std::move(media));
  manager().followEffectsForMedia(before);
  notifyListeners();
}

void CallRoom::setGroupCall(GroupCallTransport* transport, QStringList participantIds,
                            QStringList pendingInviteeIds, QStringList sharingIds) {
  m_groupTransport = transport;
  m_groupParticipants = transport ? std::move(participantIds) : QStringList();
  m_groupInvitees = transport ? std::move(pendingInviteeIds) : QStringList();
  m_groupSharing = transport ? std::move(sharingIds) : QStringList();
  notifyListeners();
}

void CallSignalling::setCallHub(HubConnection* hub) { m_callHub = hub; }

QCoro::Task<> CallSignalling::sendReaction(QString peerUserId, QJsonObject reaction) {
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

VideoRenderer* CallStreams::remoteVideoRenderer(const QString& trackId) const {
  if (m_pc) {
    if (VideoRenderer* renderer = m_pc->remoteVideo(trackId)) return renderer;
  }
  // In a mesh each participant's tracks arrive on their own connection.
  if (auto* mesh = dynamic_cast<GroupCallSession*>(m_groupTransport)) {
    for (const auto& [userId, view] : mesh->peers()) {
      WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
      if (!connection) continue;
      if (VideoRenderer* renderer = connection->remoteVideo(trackId)) return renderer;
    }
  }
  return nullptr;
}

VideoRenderer* CallStreams::localVideoRenderer(const QString& trackId) const {
  if (m_pc) {
    if (VideoRenderer* renderer = m_pc->localVideo(trackId)) return renderer;
  }
  // In a mesh the camera goes out on every participant's connection; the
  // first that carries it shows it.
  if (auto* mesh = dynamic_cast<GroupCallSession*>(m_groupTransport)) {
    for (const auto& [userId, view] : mesh->peers()) {
      WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
      if (!connection) continue;
      if (VideoRenderer* renderer = connection->localVideo(trackId)) return renderer;
    }
  }
  return nullptr;
}

CallStatsSources CallConnection::statsSources() {
  CallStatsSources sources;
  sources.oneToOne = [this] { return m_pc.get(); };
  sources.videoSenders = [this] {
    QList<CallVideoSenderRef> out;
    if (m_pc && !m_videoSender.isEmpty()) out.append({QStringLiteral("_self"), m_pc.get(), m_videoSender});
    if (m_pc)
      for (const QString& extra : manager().m_extraCameras.senderIds())
        out.append({QStringLiteral("_self"), m_pc.get(), extra});
    if (auto* mesh = dynamic_cast<GroupCallSession*>(m_groupTransport)) {
      for (const auto& [userId, view] : mesh->peers()) {
        WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
        for (const WebRtcSenderInfo& sender : connection->senders())
          if (sender.kind == QLatin1String("video")) out.append({userId, connection, sender.id});
      }
    }
    return out;
  };
  sources.ladderFeeds = [this] {
    QList<QPair<QString, QPointer<WebRtcPeerConnection>>> out;
    if (m_pc) out.append({QStringLiteral("_self"), m_pc.get()});
    if (auto* mesh = dynamic_cast<GroupCallSession*>(m_groupTransport)) {
      for (const auto& [userId, view] : mesh->peers())
        out.append({userId, static_cast<const GroupPeer*>(view)->connection()});
    }
    return out;
  };
  sources.cameraCount = [this] { return 1 + manager().m_extraCameras.extraCount(); };
  sources.ladderApplies = [this] { return CallVideoLadder::ladderAppliesToTransport(m_groupTransport); };
  return sources;
}
