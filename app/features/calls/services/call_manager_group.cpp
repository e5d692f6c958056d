// Group calls: the rooms on the call hub and their mesh transport. Starting
// a room, growing a one-to-one call into one (by adding someone, by the
// peer's own invite, or for the assistant), ringing, accepting and declining
// an invite, the invited marks with their 60 s, removal, the room's events,
// the routing of the room's signals to the transport, and leaving.
// These are steps of the parts in call_group.h and call_room.h.

#include "features/calls/services/call_manager.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager_internal.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/group_call_session.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "l10n/keys/call.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

const QString kGroupCall = QStringLiteral("Group call");
const QString kCouldNotAdd = QStringLiteral("Could not add people to the call");

QString newRoomId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// `base` with the entries of `over` on top.
QVariantMap merged(QVariantMap base, const QVariantMap& over) {
  for (auto it = over.constBegin(); it != over.constEnd(); ++it) base.insert(it.key(), it.value());
  return base;
}

QJsonObject jsonOf(const QVariantMap& map) { return QJsonObject::fromVariantMap(map); }

// What every room's information starts from.
QVariantMap roomBase(const QString& roomId, bool video) {
  return {{QStringLiteral("roomId"), roomId}, {QStringLiteral("video"), video}};
}

QJsonObject hangUpPayload() { return {{QStringLiteral("reason"), QStringLiteral("hangup")}}; }

// Runs `task`, swallowing what it throws: a room operation whose failure
// changes nothing.
QCoro::Task<> quietly(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.quietly"));
    // Best effort.
  }
}

}  // namespace

// --- pure rules

bool CallGroup::shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId,
                                      const QString& ownUserId) {
  const QString peer = currentPeerId.trimmed();
  const QString added = newUserId.trimmed();
  const QString own = ownUserId.trimmed();
  if (added.isEmpty()) return false;
  if (!own.isEmpty() && added == own) return false;
  if (!peer.isEmpty() && added == peer) return false;
  return true;
}

QStringList CallRoom::computeGroupPendingInvitees(const QStringList& invited, const QStringList& participantIds) {
  QStringList out;
  for (const QString& id : invited)
    if (!id.isEmpty() && !participantIds.contains(id) && !out.contains(id)) out << id;
  return out;
}

QStringList CallRoom::humansOnly(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids)
    if (!isAiGroupParticipant(id)) out << id;
  return out;
}

QVariantMap CallRoom::coerceRoomInfo(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject().toVariantMap();
  if (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isObject())
    return value.toJsonValue().toObject().toVariantMap();
  return {};
}

GroupCallTransportKind CallRoom::transportForExistingRoom(const QVariantMap& roomInfo) {
  // No SFU client exists here: a room another client stamped "sfu" is
  // joined over the mesh.
  (void)transportFromRoomInfo(roomInfo);
  return GroupCallTransportKind::mesh;
}

// --- queries

int CallRoom::participantCount() const { return m_groupTransport ? m_groupTransport->participantCount() : 1; }

bool CallRoom::aiAssistantIsOnCall() const {
  return std::any_of(m_groupParticipants.begin(), m_groupParticipants.end(),
                     [](const QString& id) { return isAiGroupParticipant(id); });
}

bool CallRoom::groupPeerConnected(const QString& userId) const {
  if (!m_groupTransport) return false;
  for (const auto& [id, view] : m_groupTransport->peers())
    if (id == userId) return view && view->connected();
  return false;
}

std::optional<CallMediaStream> CallRoom::groupRemoteStreamFor(const QString& userId) const {
  return m_groupTransport ? m_groupTransport->remoteStreamFor(userId) : std::nullopt;
}

bool CallGroup::canRemoveParticipant(const QString& userId) const {
  if (!m_groupTransport || userId.isEmpty() || userId == m_selfUserId) return false;
  return m_startedRoom || m_invitedByMe.contains(userId);
}

QString CallRoom::groupOwnUserId() const {
  const QString local = m_groupTransport ? m_groupTransport->localUserId() : QString();
  return local.isEmpty() ? m_selfUserId : local;
}

// --- the transport and its hooks

QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> CallRoom::groupPeerConnectionFor(QPointer<CallManager> manager) {
  if (!manager) throw std::runtime_error("the call is gone");
  co_return co_await manager->createGroupPeerConnection();
}

QCoro::Task<bool> CallRoom::groupLocalMediaFor(QPointer<CallManager> manager) {
  if (!manager) co_return false;
  co_return co_await manager->ensureGroupLocalMediaReady();
}

namespace {

QCoro::Task<bool> publishedTo(bool published) { co_return published; }

}  // namespace

std::unique_ptr<GroupCallTransport> CallRoom::newGroupSession(const QString& roomId, const QString& localUserId,
                                                              GroupCallTransportKind) {
  const QPointer<CallManager> self(&manager());
  // Group signals always travel over the hub, LAN signalling or not.
  const auto sender = [self](QCoro::Task<> (CallSignalRService::*send)(QString, QJsonObject), const char* site) {
    return [self, send, site](const QString& userId, const QJsonObject& payload) {
      if (!self) return;
      fireAndForget(quietly((self->m_signaling->*send)(userId, payload)), QString::fromLatin1(site));
    };
  };
  GroupCallSessionHooks hooks;
  // The hooks hand the work to coroutines of their own: a session may go
  // while its work is suspended, and the hooks' captures with it.
  hooks.createPeerConnection = [self] { return groupPeerConnectionFor(self); };
  hooks.ensureLocalMedia = [self] { return groupLocalMediaFor(self); };
  hooks.peersChanged = [self] {
    if (self) self->onGroupPeersChanged();
  };
  hooks.publishLocalMedia = [self](WebRtcPeerConnection* connection) {
    return publishedTo(self && self->publishLocalMediaToGroupPeer(connection));
  };
  hooks.sendOffer = sender(&CallSignalRService::sendOffer, "call.group.offer");
  hooks.sendAnswer = sender(&CallSignalRService::sendAnswer, "call.group.answer");
  hooks.sendIceCandidate = sender(&CallSignalRService::sendIceCandidate, "call.group.ice");
  hooks.offerRefused = [self](const QString& userId, const QString& why) {
    if (self) self->breadcrumb(QStringLiteral("group offer refused from=") + userId + QStringLiteral(" ") + why,
                               QStringLiteral("warning"));
  };
  return std::make_unique<GroupCallSession>(roomId, localUserId, std::move(hooks));
}

void CallRoom::installGroupTransport(std::unique_ptr<GroupCallTransport> transport, QString roomId,
                                     QVariantMap roomInfo) {
  m_ownTransport = std::move(transport);
  m_groupTransport = m_ownTransport.get();
  m_roomId = std::move(roomId);
  m_roomInfo = std::move(roomInfo);
  refreshGroupLists();
}

QCoro::Task<> CallRoom::startGroupTransport(bool video) {
  GroupCallTransport* transport = m_groupTransport;
  if (!transport) co_return;
  const QPointer<CallManager> self(&manager());
  // The call's own stream goes to every edge; one kept from the
  // one-to-one call keeps its muted microphone and its camera state.
  if (!m_local || m_local->audio.empty()) co_await ensureLocalStream(video);
  if (!self || m_groupTransport != transport) co_return;
  co_await transport->connect(video);
}

QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> CallRoom::createGroupPeerConnection() {
  co_await refreshIceBeforeUse();
  PeerConnectionConfiguration config;
  config.iceServers = configuration().value(QLatin1String("iceServers")).toArray();
  co_return std::make_unique<WebRtcPeerConnection>(config);
}

QCoro::Task<bool> CallRoom::ensureGroupLocalMediaReady() {
  if (m_local) co_return true;
  const QPointer<CallManager> self(&manager());
  try {
    co_await ensureLocalStream(m_video);
  } catch (...) {
    // The edge goes on receiving only.
  }
  co_return self && m_local != nullptr;
}

bool CallRoom::publishLocalMediaToGroupPeer(WebRtcPeerConnection* connection) {
  if (!connection || !m_local) return false;
  bool added = false;
  for (const auto& t : m_local->audio) {
    try {
      const QString sender = connection->addTrack(t.track.get(), m_local->id);
      // A muted microphone sends nothing at all on this edge either.
      if (m_micMuted) connection->replaceTrack(sender, nullptr);
      added = true;
    } catch (...) {
      // The next track may still go.
    }
  }
  for (const auto& t : m_local->video) {
    try {
      connection->addTrack(t.track.get(), m_local->id);
      added = true;
    } catch (...) {
      // The next track may still go.
    }
  }
  // A share that is on reaches a newcomer too, under its announced stream.
  if (WebRtcCaptureTrack* screen = manager().m_screenShare.track()) {
    try {
      connection->addTrack(screen, manager().m_screenShare.streamId());
    } catch (...) {
      // The newcomer sees the cameras only.
    }
  }
  return added;
}

void CallRoom::applyLocalMediaToGroupSenders() {
  auto* mesh = dynamic_cast<GroupCallSession*>(m_ownTransport.get());
  if (!mesh || !m_local) return;
  WebRtcCaptureTrack* audio = m_micMuted ? nullptr : m_local->firstAudio();
  WebRtcCaptureTrack* video = m_cameraOff ? nullptr : m_local->firstVideo();
  for (const auto& [userId, view] : mesh->peers()) {
    WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
    if (!connection) continue;
    for (const WebRtcSenderInfo& sender : connection->senders()) {
      // The camera's and the microphone's senders carry the local stream's id.
      if (sender.streamId != m_local->id) continue;
      try {
        connection->replaceTrack(sender.id, sender.kind == QLatin1String("audio") ? audio : video);
      } catch (...) {
        // That edge keeps what it had.
      }
    }
  }
}

void CallRoom::refreshGroupLists() {
  if (!m_ownTransport) return;
  m_groupParticipants = m_groupTransport->peerIds();
  m_groupInvitees = computeGroupPendingInvitees(m_pendingInvitees, m_groupParticipants);
}

void CallRoom::onGroupPeersChanged() {
  if (!m_ownTransport) return;
  const QStringList before = m_groupParticipants;
  refreshGroupLists();
  if (m_groupTransport->participantCount() > 1 && m_phase != CallPhase::inCall) {
    m_connectionTimer.cancel();
    setPhase(CallPhase::inCall, kGroupCall);
    startDurationClock();
  }
  for (const QString& id : m_groupParticipants)
    if (m_pendingInvitees.contains(id)) manager().clearGroupInvited(id);
  refreshGroupLists();
  if (auto* mesh = dynamic_cast<GroupCallSession*>(m_ownTransport.get())) {
    for (const auto& [userId, view] : mesh->peers())
      if (WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection())
        connection->setRemoteAudioMuted(CallAudioRouter::outputMuted());
  }
  const bool someoneNew = std::any_of(m_groupParticipants.begin(), m_groupParticipants.end(),
                                      [&](const QString& id) { return !before.contains(id); });
  if (someoneNew) {
    // Newcomers learn what this side shares and sends, and its camera state.
    manager().m_screenShare.announceAgain();
    manager().m_extraCameras.announceAgain();
    fireAndForget(broadcastVideoPausedState(m_cameraOff), QStringLiteral("call.group.media_state"));
  }
  refreshMedia();
  notifyListeners();
}

QCoro::Task<QStringList> CallRoom::joinRoom(QString roomId) { co_return co_await m_signaling->joinCallRoom(roomId); }

// --- invited marks

void CallGroup::markGroupInvited(const QString& userId) {
  if (userId.isEmpty() || (m_groupTransport && m_groupTransport->hasPeer(userId))) return;
  if (!m_pendingInvitees.contains(userId)) m_pendingInvitees << userId;
  m_inviteTimers[userId] = Clock::instance().startTimer(groupInvitePending, false, this, [this, userId] {
    if (!m_pendingInvitees.contains(userId)) return;
    m_pendingInvitees.removeAll(userId);
    // The timer that fired is the one being dropped: nothing is left to cancel.
    if (auto it = m_inviteTimers.find(userId); it != m_inviteTimers.end()) {
      ClockTimer fired = std::move(it->second);
      m_inviteTimers.erase(it);
    }
    refreshGroupLists();
    notifyListeners();
  });
  refreshGroupLists();
}

void CallGroup::clearGroupInvited(const QString& userId) {
  m_inviteTimers.erase(userId);
  m_pendingInvitees.removeAll(userId);
}

void CallGroup::clearAllGroupInvited() {
  m_inviteTimers.clear();
  m_pendingInvitees.clear();
}

// --- starting, growing, inviting

QCoro::Task<std::optional<QString>> CallGroup::startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video) {
  if (isCallLive() || m_pendingOffer) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiAlreadyOnCall));
    co_return std::nullopt;
  }
  const QPointer<CallManager> self(&manager());
  const CallPermission permission = co_await m_host->callPermission(video);
  if (!self) co_return std::nullopt;
  if (permission == CallPermission::denied || (video && permission != CallPermission::granted)) {
    m_host->showMessage(video ? AppLocalizations::of(nullptr).text(tx::callUiCamMicNeededToStartVideo)
                              : AppLocalizations::of(nullptr).text(tx::callUiMicNeededToStart));
    co_return std::nullopt;
  }
  if (isCallLive() || m_pendingOffer) co_return std::nullopt;
  const QString room = newRoomId();
  m_remoteEnded = false;
  // The phase holds the call while it sets up: a second start finds it busy.
  m_phase = CallPhase::calling;
  m_status = QStringLiteral("Starting group call…");
  GroupCallTransport* transport = nullptr;
  const auto gone = [&] { return !self || m_groupTransport != transport; };
  try {
    manager().initialize();
    m_video = video;
    const QString own = co_await resolveSelfUserId();
    if (!self) co_return std::nullopt;
    QStringList invitees;
    for (const QString& id : userIds)
      if (!id.isEmpty() && id != own && !invitees.contains(id)) invitees << id;
    installGroupTransport(newGroupSession(room, own, GroupCallTransportKind::mesh), room,
                          stampTransport(merged(roomBase(room, video), roomInfo)));
    transport = m_groupTransport;
    CallAudioRouter::resetForNewCall();
    manager().resetCallBackgroundEffect();
    CallAudioRouter::applyDefaultForCallType(video);
    m_startedRoom = true;
    setPhase(CallPhase::calling, QStringLiteral("Starting group call…"));
    m_host->ensureCallConsoleVisible();
    co_await startGroupTransport(video);
    if (gone()) co_return std::nullopt;
    const QStringList roster = co_await joinRoom(room);
    if (gone()) co_return std::nullopt;
    co_await transport->syncRoster(roster);
    if (gone()) co_return std::nullopt;
    co_await m_stats->applyVideoEncoderParams();
    for (const QString& id : invitees) {
      if (gone()) co_return std::nullopt;
      co_await inviteToGroup(id);
    }
    if (gone()) co_return std::nullopt;
    notifyListeners();
    co_return room;
  } catch (...) {
    // The failure is the call's end, which its status says.
    if (self && (!transport || m_groupTransport == transport))
      handleSetupFailure(QStringLiteral("Group call failed to start"));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CallGroup::startCallFromGroup(QStringList memberIds, QString groupName,
                                                                  bool video) {
  const QString own = co_await resolveSelfUserId();
  memberIds.removeAll(own);
  QVariantMap roomInfo;
  roomInfo.insert(QStringLiteral("roomName"), groupName);
  co_return co_await startGroupCall(memberIds, roomInfo, video);
}

QCoro::Task<std::optional<QString>> CallGroup::upgradeToGroup(QString userId, QVariantMap roomInfo) {
  if (m_groupTransport) {
    co_await inviteToGroup(userId, roomInfo);
    co_return m_roomId.isEmpty() ? std::nullopt : std::optional<QString>(m_roomId);
  }
  if (m_peerUserId.isEmpty() || !isCallLive()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiStartCallFirst));
    co_return std::nullopt;
  }
  const QPointer<CallManager> self(&manager());
  const QString own = co_await resolveSelfUserId();
  if (!self) co_return std::nullopt;
  if (m_groupTransport) co_return co_await upgradeToGroup(userId, roomInfo);
  const QString peer = m_peerUserId;
  if (peer.isEmpty() || !isCallLive()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiStartCallFirst));
    co_return std::nullopt;
  }
  if (!shouldEscalateToGroup(peer, userId, own)) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiChooseOtherPerson));
    co_return std::nullopt;
  }
  const QString room = newRoomId();
  installGroupTransport(newGroupSession(room, own, GroupCallTransportKind::mesh), room,
                        stampTransport(merged(roomBase(room, m_video), roomInfo)));
  GroupCallTransport* transport = m_groupTransport;
  m_startedRoom = true;
  if (!m_invitedByMe.contains(peer)) m_invitedByMe << peer;
  if (!m_invitedByMe.contains(userId)) m_invitedByMe << userId;
  const auto gone = [&] { return !self || m_groupTransport != transport; };
  bool oneToOneClosed = false;
  try {
    co_await joinRoom(room);
    if (gone()) co_return std::nullopt;
    co_await m_signaling->inviteToCallRoom(room, peer, jsonOf(m_roomInfo));
    if (gone()) co_return std::nullopt;
    co_await m_signaling->inviteToCallRoom(room, userId, jsonOf(m_roomInfo));
    if (gone()) co_return std::nullopt;
    markGroupInvited(userId);
    m_peerUserId.clear();
    stopOfferResend();
    disposePeerConnectionOnly();
    oneToOneClosed = true;
    co_await startGroupTransport(m_video);
    if (gone()) co_return std::nullopt;
    co_await transport->addParticipant(peer);
    if (gone()) co_return std::nullopt;
    setPhase(CallPhase::inCall, kGroupCall);
    m_remoteVideoPaused = false;
    fireAndForget(broadcastVideoPausedState(m_cameraOff), QStringLiteral("call.group.media_state"));
    refreshMedia();
    notifyListeners();
    co_return room;
  } catch (...) {
    // Handled below: a failure rolls the room back whole.
  }
  if (gone()) co_return std::nullopt;
  breadcrumb(QStringLiteral("upgrade to a group failed; rolled back"), QStringLiteral("warning"),
             QVariantMap{{QStringLiteral("oneToOneClosed"), oneToOneClosed}});
  disposeGroup();
  if (!oneToOneClosed) {
    // The one-to-one call goes on as it was.
    m_host->showMessage(kCouldNotAdd);
    refreshMedia();
    notifyListeners();
    co_return std::nullopt;
  }
  // Its connection is gone: the former peer is told and the call ends.
  sendSignalUnawaited(Signal::hangUp, peer, hangUpPayload(), QStringLiteral("call.group.rollback"));
  handleSetupFailure(kCouldNotAdd);
  m_host->showMessage(kCouldNotAdd);
  notifyListeners();
  co_return std::nullopt;
}

QCoro::Task<> CallGroup::inviteToGroup(QString userId, QVariantMap roomInfo) {
  if (m_roomId.isEmpty() || userId.isEmpty()) co_return;
  const QString own = groupOwnUserId();
  if (!own.isEmpty() && userId == own) co_return;
  const QVariantMap info = roomInfo.isEmpty() ? m_roomInfo : merged(m_roomInfo, roomInfo);
  markGroupInvited(userId);
  if (!m_invitedByMe.contains(userId)) m_invitedByMe << userId;
  notifyListeners();
  co_await quietly(m_signaling->inviteToCallRoom(m_roomId, userId, jsonOf(info)));
}

void CallGroup::setInviterIdentity(const QVariantMap& identity) {
  if (identity.isEmpty()) return;
  m_inviterIdentity = merged(m_inviterIdentity, identity);
  m_roomInfo = merged(m_roomInfo, identity);
}

// --- ringing, accepting, declining

void CallGroup::handleIncomingGroupCall(const QString& from, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty()) return;
  const QVariantMap info = coerceRoomInfo(payload.value(QLatin1String("roomInfo")).toVariant());
  if (!m_groupTransport && isCallLive() && !m_pendingOffer && !from.isEmpty() && from == m_peerUserId) {
    fireAndForget(joinGroupFromEscalation(from, room, info), QStringLiteral("call.group.escalation"));
    return;
  }
  if (room == m_roomId || isCallLive() || m_pendingOffer) return;
  QString name = info.value(QStringLiteral("inviterName")).toString().trimmed();
  if (name.isEmpty()) name = info.value(QStringLiteral("callerName")).toString().trimmed();
  registerPeerLabel(from, name);
  m_pendingGroupInvite = true;
  m_groupInviter = from;
  m_groupInviteRoomId = room;
  m_groupRoomInfo = info;
  m_video = pendingGroupInviteIsVideo();
  startIncomingAlert();
  setPhase(CallPhase::ringing, QStringLiteral("Incoming group call from ") + displayLabelFor(from));
  notifyListeners();
}

QCoro::Task<> CallGroup::acceptGroupCall(bool video) {
  if (!m_pendingGroupInvite || !m_acceptLatch.tryBegin()) co_return;
  const QPointer<CallManager> self(&manager());
  m_remoteEnded = false;
  GroupCallTransport* transport = nullptr;
  const auto gone = [&] { return !self || m_groupTransport != transport; };
  try {
    manager().initialize();
    m_video = video;
    const QString own = co_await resolveSelfUserId();
    if (!self) co_return;
    co_await m_host->showCallConsoleForAccept();
    if (!self) co_return;
    if (!m_pendingGroupInvite) {
      m_acceptLatch.end();
      co_return;
    }
    const QString room = m_groupInviteRoomId;
    installGroupTransport(newGroupSession(room, own, transportForExistingRoom(m_groupRoomInfo)), room,
                          merged(roomBase(room, video), m_groupRoomInfo));
    transport = m_groupTransport;
    // The phase holds the call while its media opens.
    m_phase = CallPhase::connecting;
    co_await startGroupTransport(video);
    if (gone()) co_return;
    CallAudioRouter::resetForNewCall();
    manager().resetCallBackgroundEffect();
    CallAudioRouter::applyDefaultForCallType(video);
    m_startedRoom = false;
    setPhase(CallPhase::connecting, QStringLiteral("Joining group call…"));
    m_pendingGroupInvite = false;
    m_groupInviter.clear();
    m_groupInviteRoomId.clear();
    m_groupRoomInfo.clear();
    stopIncomingAlert();
    m_pendingOfferTimer.cancel();
    notifyListeners();
    const QStringList roster = co_await joinRoom(room);
    if (gone()) co_return;
    co_await transport->syncRoster(roster);
    if (gone()) co_return;
    co_await m_stats->applyVideoEncoderParams();
    m_acceptLatch.end();
    notifyListeners();
    co_return;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.accept_group_call"));
    // Handled below.
  }
  if (!self) co_return;
  m_acceptLatch.end();
  if (transport && m_groupTransport != transport) co_return;
  m_pendingGroupInvite = false;
  m_groupInviter.clear();
  m_groupInviteRoomId.clear();
  m_groupRoomInfo.clear();
  handleSetupFailure(QStringLiteral("Failed to join group call"));
  notifyListeners();
}

QCoro::Task<> CallGroup::declineGroupCall() {
  if (!m_pendingGroupInvite) co_return;
  const QString room = std::exchange(m_groupInviteRoomId, QString());
  const QString inviter = std::exchange(m_groupInviter, QString());
  m_pendingGroupInvite = false;
  m_groupRoomInfo.clear();
  m_pendingOfferTimer.cancel();
  stopIncomingAlert();
  setCallState(CallPhase::idle, {}, false, QStringLiteral("Group call declined"));
  notifyListeners();
  if (!room.isEmpty() && !inviter.isEmpty()) co_await quietly(m_signaling->declineGroupInvite(room, inviter));
}

QCoro::Task<> CallGroup::joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo) {
  const QPointer<CallManager> self(&manager());
  GroupCallTransport* transport = nullptr;
  const auto gone = [&] { return !self || m_groupTransport != transport; };
  try {
    const QString own = co_await resolveSelfUserId();
    // Another move into a room, or the call's end, came first.
    if (!self || m_groupTransport || !isCallLive() || m_peerUserId != inviterId) co_return;
    installGroupTransport(newGroupSession(roomId, own, transportForExistingRoom(roomInfo)), roomId,
                          merged(roomBase(roomId, m_video), roomInfo));
    transport = m_groupTransport;
    m_startedRoom = false;
    m_peerUserId.clear();
    stopOfferResend();
    disposePeerConnectionOnly();
    co_await startGroupTransport(m_video);
    if (gone()) co_return;
    const QStringList roster = co_await joinRoom(roomId);
    if (gone()) co_return;
    co_await transport->syncRoster(roster);
    if (gone()) co_return;
    co_await m_stats->applyVideoEncoderParams();
    if (gone()) co_return;
    co_await transport->addParticipant(inviterId);
    if (gone()) co_return;
    setPhase(CallPhase::inCall, kGroupCall);
    m_remoteVideoPaused = false;
    fireAndForget(broadcastVideoPausedState(m_cameraOff), QStringLiteral("call.group.media_state"));
    refreshMedia();
    notifyListeners();
    co_return;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.join_group_from_escalation"));
    // Handled below.
  }
  if (!self || (transport && m_groupTransport != transport)) co_return;
  handleSetupFailure(QStringLiteral("The call ended while adding someone"));
  notifyListeners();
}

// --- removal and the room's events

QCoro::Task<> CallGroup::removeGroupParticipant(QString userId) {
  if (m_roomId.isEmpty() || userId.isEmpty() || userId == m_selfUserId) co_return;
  const QPointer<CallManager> self(&manager());
  const bool wasPeer = m_groupTransport && m_groupTransport->hasPeer(userId);
  co_await quietly(m_signaling->removeParticipant(m_roomId, userId));
  if (!self || wasPeer) co_return;
  // An invitee who never joined is dropped here; a participant goes when
  // the room says it left.
  clearGroupInvited(userId);
  m_invitedByMe.removeAll(userId);
  refreshGroupLists();
  notifyListeners();
}

void CallGroup::handleRemovedFromCallRoom(const QString&, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty()) return;
  if (m_groupTransport && room == m_roomId) {
    m_status = QStringLiteral("You were removed from the call");
    m_remoteEnded = true;
    fireAndForget(endCall(std::nullopt, false, true), QStringLiteral("call.group.removed"));
    return;
  }
  if (m_pendingGroupInvite && room == m_groupInviteRoomId) {
    m_pendingGroupInvite = false;
    m_groupInviter.clear();
    m_groupInviteRoomId.clear();
    m_groupRoomInfo.clear();
    m_pendingOfferTimer.cancel();
    stopIncomingAlert();
    setPhase(CallPhase::idle, CallManagerText::callEnded);
    notifyListeners();
  }
}

void CallRoom::handleParticipantJoined(const QString& roomId, const QString& userId) {
  if (!m_ownTransport || roomId != m_roomId) return;
  fireAndForget(quietly(m_ownTransport->addParticipant(userId)), QStringLiteral("call.group.joined"));
  notifyListeners();
}

void CallRoom::handleParticipantLeft(const QString& roomId, const QString& userId) {
  if (!m_groupTransport || roomId != m_roomId) return;
  if (userId == m_groupTransport->localUserId() || userId == m_selfUserId) return;
  m_groupTransport->removeParticipant(userId);
  m_peerAudioMuted.remove(userId);
  m_peerVideoOff.remove(userId);
  m_groupSharing.removeAll(userId);
  m_remoteMultiCam.remove(userId);
  refreshGroupLists();
  if (!humansOnly(m_groupTransport->peerIds()).isEmpty()) {
    refreshMedia();
    notifyListeners();
    return;
  }
  m_status = QStringLiteral("Everyone left the call");
  m_remoteEnded = true;
  fireAndForget(endCall(std::nullopt, false, true), QStringLiteral("call.group.everyone_left"));
}

bool CallRoom::routeGroupSignal(const QString& kind, const QString& from, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty()) return false;
  // A room's signal is never taken for a one-to-one call: one for another
  // room, or after the room was left, is dropped.
  if (!m_groupTransport || room != m_roomId) return true;
  GroupCallTransport* transport = m_groupTransport;
  const QString site = QStringLiteral("call.group.") + kind;
  if (kind == QLatin1String("ice")) {
    const QJsonValue mlineValue = payload.value(QLatin1String("sdpMLineIndex"));
    bool ok = false;
    const int mline = CallJson::text(mlineValue).toInt(&ok);
    WebRtcIceCandidate candidate{CallJson::text(payload.value(QLatin1String("candidate"))),
                                 CallJson::text(payload.value(QLatin1String("sdpMid"))), ok ? mline : -1};
    fireAndForget(quietly(transport->handleInboundIce(from, candidate)), site);
    return true;
  }
  const WebRtcSessionDescription description{CallJson::text(payload.value(QLatin1String("type"))),
                                             CallJson::text(payload.value(QLatin1String("sdp")))};
  if (kind == QLatin1String("offer"))
    fireAndForget(quietly(transport->handleInboundOffer(from, description)), site);
  else
    fireAndForget(quietly(transport->handleInboundAnswer(from, description)), site);
  return true;
}

void CallRoom::disposeGroup() {
  std::unique_ptr<GroupCallTransport> transport = std::move(m_ownTransport);
  const QString room = std::exchange(m_roomId, QString());
  m_groupTransport = nullptr;
  m_roomInfo.clear();
  manager().clearAllGroupInvited();
  m_peerAudioMuted.clear();
  m_peerVideoOff.clear();
  m_groupSharing.clear();
  m_groupParticipants.clear();
  m_groupInvitees.clear();
  m_startedRoom = false;
  m_invitedByMe.clear();
  m_pendingGroupInvite = false;
  m_groupInviter.clear();
  m_groupInviteRoomId.clear();
  m_groupRoomInfo.clear();
  if (!transport) return;
  if (!room.isEmpty()) fireAndForget(quietly(m_signaling->leaveCallRoom(room)), QStringLiteral("call.group.leave"));
  transport->dispose();
  // Its own callbacks may be what brought the call here.
  if (auto* object = dynamic_cast<QObject*>(transport.get())) {
    transport.release();
    object->deleteLater();
  }
}

// --- the assistant's room

QCoro::Task<std::optional<QString>> CallGroup::openAssistantRoom() {
  if (m_groupTransport) co_return m_roomId.isEmpty() ? std::nullopt : std::optional<QString>(m_roomId);
  if (!isCallLive() || m_peerUserId.isEmpty()) co_return std::nullopt;
  const QString room = newRoomId();
  try {
    co_await joinRoom(room);
  } catch (...) {
    // No room: the assistant's service reads it as no call to join.
    co_return std::nullopt;
  }
  co_return room;
}

QCoro::Task<> CallGroup::abandonAssistantRoom(QString roomId) {
  if (roomId.isEmpty() || m_groupTransport) co_return;
  co_await quietly(m_signaling->leaveCallRoom(roomId));
}

QCoro::Task<bool> CallGroup::escalateForAssistant(QString roomId) {
  if (roomId.isEmpty()) co_return false;
  if (m_groupTransport) co_return roomId == m_roomId;
  if (m_peerUserId.isEmpty() || !isCallLive()) co_return false;
  const QPointer<CallManager> self(&manager());
  GroupCallTransport* transport = nullptr;
  const auto gone = [&] { return !self || m_groupTransport != transport; };
  try {
    const QString own = co_await resolveSelfUserId();
    if (!self || m_groupTransport || m_peerUserId.isEmpty() || !isCallLive()) co_return false;
    const QString peer = m_peerUserId;
    installGroupTransport(newGroupSession(roomId, own, GroupCallTransportKind::mesh), roomId,
                          stampTransport(roomBase(roomId, m_video)));
    transport = m_groupTransport;
    m_startedRoom = true;
    if (!m_invitedByMe.contains(peer)) m_invitedByMe << peer;
    co_await m_signaling->inviteToCallRoom(roomId, peer, jsonOf(m_roomInfo));
    if (gone()) co_return false;
    m_peerUserId.clear();
    stopOfferResend();
    disposePeerConnectionOnly();
    co_await startGroupTransport(m_video);
    if (gone()) co_return false;
    const QStringList roster = co_await joinRoom(roomId);
    if (gone()) co_return false;
    co_await transport->syncRoster(roster);
    if (gone()) co_return false;
    co_await transport->addParticipant(peer);
    if (gone()) co_return false;
    setPhase(CallPhase::inCall, kGroupCall);
    m_remoteVideoPaused = false;
    fireAndForget(broadcastVideoPausedState(m_cameraOff), QStringLiteral("call.group.media_state"));
    refreshMedia();
    notifyListeners();
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.escalate_for_assistant"));
    // Handled below.
  }
  if (!self || (transport && m_groupTransport != transport)) co_return false;
  handleSetupFailure(QStringLiteral("The call could not add the assistant"));
  notifyListeners();
  co_return false;
}
