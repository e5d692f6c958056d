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
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/desktop_call_attention.h"
#include "l10n/keys/call.h"
#include "platform/app_lifecycle.h"
#include "platform/network_links.h"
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

QCoro::Task<> reactionThrough(QPointer<CallManager> manager, QString peer, QJsonObject event) {
  if (manager) co_await manager->sendReaction(std::move(peer), std::move(event));
}

CallManager::AssistantOpener& installedAssistantOpener() {
  return CallsProcessState::instance().assistantOpener.get();
}

}  // namespace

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

CallManager::CallManager(AccountSession::Key key) : CallManager(std::make_unique<AppCallManagerHost>(key.session())) {
  m_session = &key.session();
  // The account's manager carries remote control and answers the
  // notifications' question whether a call was answered. Both are of this
  // session and go with it. The connections close first: a reaction sent
  // after this manager is gone goes nowhere.
  key.session().get<RemoteControlService>().setSender(
      [self = QPointer<CallManager>(this)](QString peer, QJsonObject event) -> QCoro::Task<> {
        return reactionThrough(self, std::move(peer), std::move(event));
      });
}

CallManager::CallManager(std::unique_ptr<CallManagerHost> host, QObject* parent)
    : ChangeNotifier(parent),
      m_host(std::move(host)),
      m_ice(*m_host),
      m_ringing(*m_host),
      m_hub(std::make_unique<CallHubLink>(*this)) {
  // Routes the system switched to by itself reach the screens.
  QObject::connect(&CallAudioRouter::routeChanges(), &AudioRouteChanges::involuntaryRouteChange, this,
                   [this](AudioRoute route) {
                     m_audioRoute.setValue(route);
                     notifyListeners();
                   });
}

CallManager::~CallManager() {
  QObject::disconnect(m_lifecycleWatch);
  QObject::disconnect(m_linksWatch);
  QObject::disconnect(m_effectsWatch);
  const QString peer = m_call && m_call->isLive() ? m_call->peerUserId() : QString();
  fireAndForget(hangUpAndStop(m_hub->release(), peer), QStringLiteral("call.account_end"));
  m_call.reset();
  m_group.reset();
  m_hub.reset();
}

void CallManager::initialize() {
  ++m_initializeCount;
  fireAndForget(initializeAsync(), QStringLiteral("call.initialize"));
}

QCoro::Task<> CallManager::initializeAsync() {
  const QPointer<CallManager> self(this);
  if (!m_lifecycleWatch)
    m_lifecycleWatch =
        QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
          if (state == AppLifecycleState::resumed) m_foreground = true;
          if (state == AppLifecycleState::inactive || state == AppLifecycleState::paused) m_foreground = false;
        });
  if (!m_linksWatch)
    m_linksWatch = QObject::connect(&NetworkLinkService::instance(), &NetworkLinkService::linksChanged, this,
                                    [this](const QList<NetworkLink>& links) { onLinksChanged(links); });
  co_await m_ice.ensure(3);
  if (!self) co_return;
  co_await m_hub->connect();
}

void CallManager::onLinksChanged(const QList<NetworkLink>& links) {
  if (m_lastLinks && *m_lastLinks == links) return;
  m_lastLinks = links;
  const bool connected = std::any_of(links.begin(), links.end(), [](NetworkLink l) { return l != NetworkLink::none; });
  if (connected && m_call && m_call->isLive()) m_call->renegotiation().scheduleIceRestart();
}

void CallManager::reconnectForAccountSwitch() {
  m_hub->cancelRetry();
  const QString peer = isCallLive() ? peerUserId() : QString();
  // The ringing offer belongs to the account being left: answering it from
  // the next account's hub could never connect.
  dropRingingForAccountEnd();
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

void CallManager::breadcrumb(const QString& message, const QString& level, const QVariantMap& data) {
  try {
    m_host->breadcrumb(message, QStringLiteral("call"), level, data);
  } catch (...) {
    // A breadcrumb never fails the operation it describes.
  }
}

// --- the current call

CallPhase CallManager::phase() const {
  if (m_group) return m_group->phase();
  return m_call ? m_call->phase() : CallPhase::idle;
}

bool CallManager::isVideoCall() const {
  if (m_group) return m_group->isVideo();
  return m_call && m_call->isVideo();
}

QString CallManager::peerUserId() const { return m_call ? m_call->peerUserId() : QString(); }

void CallManager::setStatusNotifying(const QString& status) {
  if (m_status == status) return;
  m_status = status;
  notifyListeners();
}

const std::optional<PendingCallOffer>& CallManager::pendingOffer() const {
  static const std::optional<PendingCallOffer> none;
  return m_call ? m_call->pendingOffer() : none;
}

bool CallManager::nativeSurfaceUpForCurrentRing() const {
  const QString shown = m_host->nativeSurfaceCallId();
  const QString ringing = m_call ? m_call->incomingCallId().value_or(QString()) : QString();
  return !shown.isEmpty() && (ringing.isEmpty() || ringing == shown);
}

std::optional<QString> CallManager::incomingCallerLabel() const {
  if (!pendingOffer()) return std::nullopt;
  return m_labels.displayLabelFor(pendingOffer()->from);
}

std::optional<QString> CallManager::activeCallPeerLabel() const {
  if (!isCallLive()) return std::nullopt;
  if (m_group && m_group->transport()) {
    // The group's name, else the one who invited.
    for (const char* key : {"roomName", "name", "inviterName"}) {
      const QVariant value = m_group->roomInfo().value(QLatin1String(key));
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

bool CallManager::callAnsweredForId(const std::optional<QString>& activeCallId, const QString& callId,
                                    CallPhase phase) {
  if (phase != CallPhase::connecting && phase != CallPhase::inCall) return false;
  if (callId.isEmpty() || !activeCallId || activeCallId->isEmpty()) return true;
  return *activeCallId == callId;
}

bool CallManager::callIsAnswered(const QString& callId) const {
  std::optional<QString> active;
  if (m_group)
    active = m_group->activeCallId();
  else if (m_call)
    active = m_call->activeCallId();
  return callAnsweredForId(active, callId, phase());
}

QString CallManager::ringingCallerLabel() const {
  if (pendingOffer()) return m_labels.displayLabelFor(pendingOffer()->from);
  if (hasPendingGroupInvite() && !m_group->inviter().isEmpty()) return m_labels.displayLabelFor(m_group->inviter());
  return QStringLiteral("Halvix Caller");
}

bool CallManager::ringingIsVideo() const {
  if (pendingOffer()) return pendingOffer()->hasVideo();
  if (hasPendingGroupInvite()) return m_group->inviteIsVideo();
  return isVideoCall();
}

// --- identity

void CallManager::setAssistantOpener(AssistantOpener opener) { installedAssistantOpener() = std::move(opener); }

CallManager::AssistantOpener CallManager::assistantOpener() { return installedAssistantOpener(); }

bool CallManager::isHalvixAiCallTarget(const QString& text) {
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

bool CallManager::isDtmfText(const QString& tones) {
  if (tones.isEmpty()) return false;
  for (const QChar c : tones) {
    const char16_t u = c.unicode();
    const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'D') || u == '*' || u == '#' || u == ',';
    if (!ok) return false;
  }
  return true;
}

QCoro::Task<QString> CallManager::resolveSelfUserId() {
  // A copy: the task moves from what it is given.
  if (!m_selfUserId.isEmpty()) co_return QString(m_selfUserId);
  const QPointer<CallManager> self(this);
  QString user;
  try {
    user = co_await m_host->signedInUserId();
  } catch (...) {
    // Sent without a sender id; the hub names the sender anyway.
  }
  if (self && !user.isEmpty()) m_selfUserId = user;
  co_return user;
}

QCoro::Task<CallManager::CallerIdentity> CallManager::callerIdentity() {
  const QPointer<CallManager> self(this);
  const CallerIdentity cached = m_selfIdentity.value_or(CallerIdentity{});
  try {
    const std::optional<IdentityScope> scope = m_host->activeIdentityScope();
    if (scope && scope->kind == IdentityScopeKind::hub && !scope->label.trimmed().isEmpty())
      co_return CallerIdentity{QString(), scope->label.trimmed()};
    const QString signedIn = co_await m_host->signedInUserId();
    const QString userId = signedIn.trimmed();
    if (!self || userId.isEmpty()) co_return cached;
    if (m_selfIdentityUserId == userId && m_selfIdentity &&
        (!m_selfIdentity->name.isEmpty() || !m_selfIdentity->avatarUrl.isEmpty()))
      co_return cached;
    const UserProfile profile = co_await m_host->profile(userId);
    if (!self) co_return cached;
    QString name =
        (profile.firstName.value_or(QString()) + QLatin1Char(' ') + profile.lastName.value_or(QString())).trimmed();
    if (name.isEmpty()) name = profile.email.value_or(QString()).trimmed();
    const CallerIdentity identity{profile.pictureUrl.value_or(QString()).trimmed(), name};
    m_selfIdentity = identity;
    m_selfIdentityUserId = userId;
    co_return identity;
  } catch (...) {
    // The last identity known goes out instead.
  }
  co_return cached;
}

QJsonObject CallManager::buildOutgoingOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                                   const QString& callerAvatarUrl, const QString& callerDeviceId,
                                                   const QString& callerName, const QString& sdp, const QString& type,
                                                   bool video) {
  QJsonObject out{{QStringLiteral("sdp"), sdp},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("callType"), video ? QStringLiteral("video") : QStringLiteral("voice")}};
  if (callId) out.insert(QStringLiteral("callId"), *callId);
  QString name = callerName.trimmed();
  if (aiOnBehalf) name = CallPeerLabels::markAiCallerName(name);
  if (!name.isEmpty()) out.insert(QStringLiteral("callerName"), name);
  if (!callerAvatarUrl.trimmed().isEmpty()) out.insert(QStringLiteral("callerAvatarUrl"), callerAvatarUrl.trimmed());
  if (!callerDeviceId.trimmed().isEmpty()) out.insert(QStringLiteral("callerDeviceId"), callerDeviceId.trimmed());
  if (aiOnBehalf) out.insert(QStringLiteral("callerKind"), QStringLiteral("ai_agent"));
  return out;
}

// --- sound

bool CallManager::toggleOutputMute() {
  const bool muted = !CallAudioRouter::outputMuted();
  CallAudioRouter::setOutputMuted(muted);
  if (m_call) m_call->link().setRemoteAudioMuted(muted);
  // Unmuting does not bring the ringback back; the next call does.
  if (muted && phase() == CallPhase::calling) m_ringing.ringback().stop();
  notifyListeners();
  return muted;
}

QCoro::Task<> CallManager::setAudioRoute(AudioRoute route) {
  CallAudioRouter::setRouteManual(route);
  notifyListeners();
  co_return;
}

QCoro::Task<> CallManager::toggleSpeaker() {
  CallAudioRouter::setSpeakerManual(!CallAudioRouter::speakerActive());
  co_return;
}

QCoro::Task<bool> CallManager::setVoiceIsolation(bool on) {
  m_voiceIsolation = on;
  if (m_group)
    m_group->localMedia().setVoiceProcessing(on);
  else if (m_call)
    m_call->localMedia().setVoiceProcessing(on);
  notifyListeners();
  co_return on;
}

// --- the background effect

bool CallManager::followsCallEffects() const {
  // The effect is the app's own: another account's manager beside it (a
  // second copy in tests, the demo's friend) leaves it alone.
  return m_session && m_session->isSignedIn() && !m_session->isEnding();
}

void CallManager::resetCallBackgroundEffect() {
  try {
    fireAndForget(CallEffectsChannel::instance().detach(), QStringLiteral("call.effects.reset"));
    CallBackgroundController::instance().setNone();
  } catch (...) {
    // The effect is only cosmetic: a call that ends leaves it as it was.
  }
}

QCoro::Task<> CallManager::syncOutgoingCallEffect() {
  try {
    const CallMediaState& now = media();
    const QList<CallMediaTrack> video = now.localStream ? now.localStream->videoTracks : QList<CallMediaTrack>();
    const QString track = video.isEmpty() ? QString() : video.first().id;
    if (track.isEmpty() || now.localVideoOff || !isCallLive())
      co_await CallEffectsChannel::instance().detach();
    else
      co_await CallEffectsChannel::instance().attach(track);
  } catch (...) {
    // The effect stays a preview here whatever the channel says.
  }
}

void CallManager::followEffectsForMedia(const CallMediaState& before, const CallMediaState& after) {
  if (!followsCallEffects()) return;
  const auto hasVideo = [](const CallMediaState& m) { return m.localStream && !m.localStream->videoTracks.isEmpty(); };
  if (hasVideo(after) && !hasVideo(before)) {
    // A camera stream came in.
    fireAndForget(CallBackgroundController::instance().applyToSession(), QStringLiteral("call.effects.apply"));
    if (!m_effectsWatch)
      m_effectsWatch = connect(&CallBackgroundController::instance().stateNotifier(), &ChangeNotifier::changed, this,
                               [this] { fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects")); });
    fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects"));
  } else if (after.localVideoOff != before.localVideoOff || after.localStream != before.localStream) {
    fireAndForget(syncOutgoingCallEffect(), QStringLiteral("call.effects"));
  }
}

void CallManager::followEffectsForPhase(CallPhase before) {
  if (!followsCallEffects()) return;
  const CallPhase now = phase();
  // Every call starts without an effect, and the call's end takes it away.
  if (before == CallPhase::idle && (now == CallPhase::calling || now == CallPhase::connecting))
    resetCallBackgroundEffect();
  if (now == CallPhase::idle && before != CallPhase::idle) {
    // Deaf first: the reset's own change would attach the track again.
    QObject::disconnect(m_effectsWatch);
    m_effectsWatch = {};
    resetCallBackgroundEffect();
  }
}

// --- the setters

void CallManager::setCallState(CallPhase phase, QString peerUserId, bool video, std::optional<QString> message) {
  if (phase == CallPhase::idle) {
    peerUserId.clear();
    video = false;
  }
  const CallPhase before = this->phase();
  if (m_group) {
    if (phase == m_group->phase() && video == m_group->isVideo() && (!message || message == m_status)) return;
    if (phase == CallPhase::idle) m_host->resetRemoteControl();
    m_group->setVideo(video);
    m_group->setPhase(phase, std::move(message));
    followEffectsForPhase(before);
    return;
  }
  if (!m_call) {
    if (phase == CallPhase::idle) {
      if (message && message != m_status) {
        m_status = std::move(message);
        notifyListeners();
      }
      return;
    }
    m_call = std::make_unique<Call>(*this, CallPhase::idle, QString(), false);
  }
  if (phase == m_call->phase() && peerUserId == m_call->peerUserId() && video == m_call->isVideo() &&
      (!message || message == m_status))
    return;
  if (phase == CallPhase::idle && !m_call->pendingOffer()) {
    if (message) m_status = std::move(message);
    finishCall();
    followEffectsForPhase(before);
    notifyListeners();
    return;
  }
  if (phase == CallPhase::idle) m_call->setCallIds(std::nullopt, std::nullopt);
  m_call->setState(phase, std::move(peerUserId), video, std::move(message));
  followEffectsForPhase(before);
}

void CallManager::setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite) {
  if (offer == pendingOffer() && groupInvite == hasPendingGroupInvite()) return;
  if (offer) {
    if (!m_call) m_call = std::make_unique<Call>(*this, std::nullopt);
    m_call->setPendingOffer(offer);
  } else if (m_call) {
    m_call->setPendingOffer(std::nullopt);
    if (m_call->phase() == CallPhase::idle) finishCall();
  }
  if (groupInvite) {
    if (!m_group) m_group = std::make_unique<GroupCall>(*this, CallPhase::idle, false);
    m_group->setInviteRinging(true);
  } else if (m_group && m_group->inviteRinging()) {
    m_group->setInviteRinging(false);
    if (!m_group->transport() && m_group->phase() == CallPhase::idle) finishGroup();
  }
  if (!offer && !groupInvite) {
    m_ringing.stopTimeout();
    m_ringing.stopAlert();
    notifyListeners();
    return;
  }
  ringFor(ringingCallerLabel(), ringingIsVideo());
  notifyListeners();
}

void CallManager::setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo) {
  if (!m_group) m_group = std::make_unique<GroupCall>(*this, CallPhase::idle, false);
  m_group->setInvite(std::move(inviterId), m_group->inviteRoomId(), std::move(roomInfo));
  notifyListeners();
}

void CallManager::setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds,
                               QStringList sharingIds) {
  if (!transport) {
    if (m_group) finishGroup();
    notifyListeners();
    return;
  }
  if (!m_group)
    m_group =
        std::make_unique<GroupCall>(*this, m_call ? m_call->phase() : CallPhase::idle, m_call && m_call->isVideo());
  m_group->setForeignTransport(transport, std::move(participantIds), std::move(pendingInviteeIds),
                               std::move(sharingIds));
}

void CallManager::setMediaState(CallMediaState media) {
  if (m_group) {
    m_group->setMediaState(std::move(media));
    return;
  }
  if (!m_call) m_call = std::make_unique<Call>(*this, CallPhase::idle, QString(), false);
  m_call->setMediaState(std::move(media));
}
