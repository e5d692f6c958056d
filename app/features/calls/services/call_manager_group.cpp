// The group calls of the manager (call_manager.h): starting a room, growing
// a one-to-one call into one (by adding someone, by the peer's own invite,
// or for the assistant), ringing, accepting and declining an invite,
// inviting and removing people, and the room's events.

#include "features/calls/services/call_manager.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "l10n/keys/call.h"

#include <QPointer>
#include <QUuid>

#include <exception>

namespace {

const QString kGroupCall = QStringLiteral("Group call");
// Used both as the message shown to the user and, when the call can't be kept, as its final
// status.
const QString kCouldNotAdd = QStringLiteral("Could not add people to the call");

// The room id is chosen here, before the hub hears of it, so the room can be set up locally first.
// It is a random UUID of 36 characters, hyphens included.
QString newRoomId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// `base` with the entries of `over` on top.
QVariantMap merged(QVariantMap base, const QVariantMap& over) {
  // insert() replaces an existing key, so `over` wins. Example: {video: true} with {video: false,
  // roomName: A} on top gives {video: false, roomName: A}.
  for (auto it = over.constBegin(); it != over.constEnd(); ++it) base.insert(it.key(), it.value());
  return base;
}

QJsonObject jsonOf(const QVariantMap& map) { return QJsonObject::fromVariantMap(map); }

// What every room's information starts from.
QVariantMap roomBase(const QString& roomId, bool video) {
  return {{QStringLiteral("roomId"), roomId}, {QStringLiteral("video"), video}};
}

QJsonObject hangUpPayload() { return {{QStringLiteral("reason"), QStringLiteral("hangup")}}; }

}  // namespace

// Decides whether adding newUserId makes a third person. Ids are compared trimmed and
// case-sensitively, so peer "u1" and added " u1 " count as the same and give false. An empty own
// or peer id skips its check, while an empty new id is refused.
bool CallManager::shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId,
                                        const QString& ownUserId) {
  const QString peer = currentPeerId.trimmed();
  const QString added = newUserId.trimmed();
  const QString own = ownUserId.trimmed();
  if (added.isEmpty()) return false;
  if (!own.isEmpty() && added == own) return false;
  if (!peer.isEmpty() && added == peer) return false;
  return true;
}

// Puts a group in place of m_group, taking phase and video from the one-to-one call but leaving
// that call untouched. The caller still has to close it, let the room adopt it and reset m_call.
// The reference is good until m_group is replaced, which callers check after their awaits.
GroupCall& CallManager::growIntoRoom(const QString& roomId, const QString& own, QVariantMap roomInfo) {
  m_group = std::make_unique<GroupCall>(*this, m_call ? m_call->phase() : CallPhase::idle, m_call && m_call->isVideo());
  m_group->openRoom(roomId, own, std::move(roomInfo));
  return *m_group;
}

void CallManager::setInviterIdentity(const QVariantMap& identity) {
  if (identity.isEmpty()) return;
  // Identities add up: keys missing from the new map keep their earlier value. An open group gets
  // the same entries at once, so its later invites carry them.
  m_inviterIdentity = merged(m_inviterIdentity, identity);
  if (m_group) m_group->mergeRoomInfo(identity);
}

// --- starting

QCoro::Task<std::optional<QString>> CallManager::startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video) {
  if (isCallLive() || hasPendingIncomingOffer()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiAlreadyOnCall));
    co_return std::nullopt;
  }
  // The manager can be destroyed while this coroutine is suspended. The QPointer then reads null,
  // and it must be tested before any member is touched.
  const QPointer<CallManager> self(this);
  const CallPermission permission = co_await m_host->callPermission(video);
  if (!self) co_return std::nullopt;
  // Voice is stopped by a plain denial alone, while video needs the full grant. A result between
  // the two lets a voice call go on and stops a video call.
  if (permission == CallPermission::denied || (video && permission != CallPermission::granted)) {
    m_host->showMessage(video ? AppLocalizations::of(nullptr).text(tx::callUiCamMicNeededToStartVideo)
                              : AppLocalizations::of(nullptr).text(tx::callUiMicNeededToStart));
    co_return std::nullopt;
  }
  // The check at the top is out of date after the await: another call may have started or begun to
  // ring while permission was asked. That one goes on, and this start ends without a message.
  if (isCallLive() || hasPendingIncomingOffer()) co_return std::nullopt;
  const QString room = newRoomId();
  // The call holds the phase while it sets up: a second start finds it busy.
  m_group = std::make_unique<GroupCall>(*this, CallPhase::calling, video);
  m_status = QStringLiteral("Starting group call…");
  GroupCall* group = m_group.get();
  // The raw pointer serves to recognise this attempt's group. If the call ended or another took
  // its place, m_group differs and the attempt must stop. self is tested first because m_group
  // belongs to the manager.
  const auto gone = [&] { return !self || m_group.get() != group; };
  try {
    initialize();
    const QString own = co_await resolveSelfUserId();
    if (gone()) co_return std::nullopt;
    // Empty ids, the user's own id and repeats are dropped, and the order is kept. Example: with
    // own id "me", the list a, (empty), me, a, b becomes a, b.
    QStringList invitees;
    for (const QString& id : userIds)
      if (!id.isEmpty() && id != own && !invitees.contains(id)) invitees << id;
    group->openRoom(room, own, stampTransport(merged(roomBase(room, video), roomInfo)));
    CallAudioRouter::resetForNewCall();
    resetCallBackgroundEffect();
    CallAudioRouter::applyDefaultForCallType(video);
    group->setStartedRoom(true);
    group->setPhase(CallPhase::calling, QStringLiteral("Starting group call…"));
    m_host->ensureCallConsoleVisible();
    // The transport has to exist before the join, because the roster that the join returns is
    // handed to it.
    co_await group->startTransport();
    if (gone()) co_return std::nullopt;
    const QStringList roster = co_await m_hub->signaling().joinCallRoom(room);
    if (gone()) co_return std::nullopt;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return std::nullopt;
    co_await group->stats().applyVideoEncoderParams();
    for (const QString& id : invitees) {
      // inviteToGroup reads m_group afresh. Without this check, a call that replaced this one
      // during an earlier invite would have the remaining people invited into its room.
      if (gone()) co_return std::nullopt;
      co_await inviteToGroup(id);
    }
    if (gone()) co_return std::nullopt;
    notifyListeners();
    co_return room;
  } catch (...) {
    // The failure is the call's end, which its status says.
    if (!gone()) failCall(QStringLiteral("Group call failed to start"));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CallManager::startCallFromGroup(QStringList memberIds, QString groupName,
                                                                    bool video) {
  const QString own = co_await resolveSelfUserId();
  memberIds.removeAll(own);
  QVariantMap roomInfo;
  // The group's name travels as roomName, and the members pass through startGroupCall's own filter
  // and busy check.
  roomInfo.insert(QStringLiteral("roomName"), groupName);
  co_return co_await startGroupCall(memberIds, roomInfo, video);
}

// --- growing a one-to-one call

QCoro::Task<std::optional<QString>> CallManager::upgradeToGroup(QString userId, QVariantMap roomInfo) {
  // A running room needs no upgrade: the person is invited into it. The group is looked up again
  // after the await, since the call may have ended meanwhile, and the result is then empty.
  if (m_group && m_group->transport()) {
    co_await inviteToGroup(userId, roomInfo);
    co_return m_group && !m_group->roomId().isEmpty() ? std::optional<QString>(m_group->roomId()) : std::nullopt;
  }
  if (!m_call || m_call->peerUserId().isEmpty() || !isCallLive()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiStartCallFirst));
    co_return std::nullopt;
  }
  const QPointer<CallManager> self(this);
  const QString own = co_await resolveSelfUserId();
  if (!self) co_return std::nullopt;
  // A room may have come up while the own id was resolved, for instance through the peer's invite.
  // Starting over takes the first branch and invites into that room instead of opening a second
  // one.
  if (m_group && m_group->transport()) co_return co_await upgradeToGroup(userId, roomInfo);
  if (!m_call || m_call->peerUserId().isEmpty() || !isCallLive()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiStartCallFirst));
    co_return std::nullopt;
  }
  const QString peer = m_call->peerUserId();
  if (!shouldEscalateToGroup(peer, userId, own)) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiChooseOtherPerson));
    co_return std::nullopt;
  }
  const QString room = newRoomId();
  // The group now stands beside the one-to-one call, which keeps running until the invites are
  // out. That overlap is what makes the rollback below possible.
  GroupCall* group = &growIntoRoom(room, own, stampTransport(merged(roomBase(room, m_call->isVideo()), roomInfo)));
  group->setStartedRoom(true);
  QStringList& invited = group->roster().invitedByMe();
  if (!invited.contains(peer)) invited << peer;
  if (!invited.contains(userId)) invited << userId;
  const auto gone = [&] { return !self || m_group.get() != group; };
  // Marks the point of no return. Until it is set, a failure can drop the room and keep the
  // one-to-one call; afterwards there is no such call to go back to.
  bool oneToOneClosed = false;
  try {
    co_await m_hub->signaling().joinCallRoom(room);
    if (gone()) co_return std::nullopt;
    // On the peer's device this invite comes from the person it is talking to, so onGroupInvite
    // there moves the call over without ringing.
    co_await m_hub->signaling().inviteToCallRoom(room, peer, jsonOf(group->roomInfo()));
    if (gone()) co_return std::nullopt;
    co_await m_hub->signaling().inviteToCallRoom(room, userId, jsonOf(group->roomInfo()));
    if (gone()) co_return std::nullopt;
    // Just the newcomer is marked as invited; the peer is added to the transport as a participant
    // further down.
    group->markInvited(userId);
    // gone() watches the group, not m_call, so a one-to-one call that ended during the three
    // awaits has to be caught here. The throw leads into the rollback.
    if (!m_call) throw std::runtime_error("the call ended while people were invited");
    // The one-to-one call goes into the room: its media and share with it.
    m_call->closeForRoom();
    // The room must adopt the call before the reset, which destroys it. The transport starts after
    // that, when the media is already the room's.
    group->adopt(*m_call);
    m_call.reset();
    oneToOneClosed = true;
    co_await group->startTransport();
    if (gone()) co_return std::nullopt;
    co_await group->transport()->addParticipant(peer);
    if (gone()) co_return std::nullopt;
    group->setPhase(CallPhase::inCall, kGroupCall);
    // Not awaited, so the screens change to the group call without waiting for the others to be
    // told about the camera.
    fireAndForget(group->broadcastMediaState(group->localMedia().cameraOff()),
                  QStringLiteral("call.group.media_state"));
    group->refreshMedia();
    notifyListeners();
    co_return room;
  } catch (...) {
    // Handled below: a failure rolls the room back whole.
  }
  // When the group is no longer this one, someone else has already ended or replaced it, and a
  // rollback would hit the wrong call.
  if (gone()) co_return std::nullopt;
  breadcrumb(QStringLiteral("upgrade to a group failed; rolled back"), QStringLiteral("warning"),
             QVariantMap{{QStringLiteral("oneToOneClosed"), oneToOneClosed}});
  finishGroup();
  if (!oneToOneClosed && m_call) {
    // The one-to-one call goes on as it was.
    m_host->showMessage(kCouldNotAdd);
    m_call->refreshMedia();
    notifyListeners();
    co_return std::nullopt;
  }
  // Its connection is gone: the former peer is told and the call ends.
  m_hub->sendUnawaited(CallHubLink::Signal::hangUp, peer, hangUpPayload(), QStringLiteral("call.group.rollback"));
  failCall(kCouldNotAdd);
  m_host->showMessage(kCouldNotAdd);
  notifyListeners();
  co_return std::nullopt;
}

// The receiving side of upgradeToGroup and escalateForAssistant: the peer on the current call
// opened a room and this call follows it there.
QCoro::Task<> CallManager::joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo) {
  const QPointer<CallManager> self(this);
  GroupCall* group = nullptr;
  const auto gone = [&] { return !self || m_group.get() != group; };
  try {
    const QString own = co_await resolveSelfUserId();
    // Another move into a room, or the call's end, came first.
    if (!self || (m_group && m_group->transport()) || !isCallLive() || !m_call || m_call->peerUserId() != inviterId)
      co_return;
    // The inviter's information lies on top of the base, so its entries win where both have one.
    group = &growIntoRoom(roomId, own, merged(roomBase(roomId, m_call->isVideo()), roomInfo));
    group->setStartedRoom(false);
    // The one-to-one call is closed before the room has been joined. There is no way back from
    // here, so a later failure ends the call rather than rolling it back as upgradeToGroup does.
    m_call->closeForRoom();
    group->adopt(*m_call);
    m_call.reset();
    co_await group->startTransport();
    if (gone()) co_return;
    const QStringList roster = co_await m_hub->signaling().joinCallRoom(roomId);
    if (gone()) co_return;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return;
    co_await group->stats().applyVideoEncoderParams();
    if (gone()) co_return;
    // The inviter is added by name, whether or not the roster listed them.
    co_await group->transport()->addParticipant(inviterId);
    if (gone()) co_return;
    group->setPhase(CallPhase::inCall, kGroupCall);
    fireAndForget(group->broadcastMediaState(group->localMedia().cameraOff()),
                  QStringLiteral("call.group.media_state"));
    group->refreshMedia();
    notifyListeners();
    co_return;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.join_group_from_escalation"));
    // Handled below.
  }
  // A failure before the room was made leaves `group` null and goes on to failCall too. If the
  // room was made but has since been replaced, the newer call is left alone.
  if (!self || (group && m_group.get() != group)) co_return;
  failCall(QStringLiteral("The call ended while adding someone"));
  notifyListeners();
}

// First step for the assistant: the room is joined on the hub while the one-to-one call stays as
// it is and no GroupCall is made. The id then goes either to escalateForAssistant, which moves the
// call there, or to abandonAssistantRoom, which leaves it again.
QCoro::Task<std::optional<QString>> CallManager::openAssistantRoom() {
  if (m_group && m_group->transport())
    co_return m_group->roomId().isEmpty() ? std::nullopt : std::optional<QString>(m_group->roomId());
  if (!isCallLive() || peerUserId().isEmpty()) co_return std::nullopt;
  const QString room = newRoomId();
  try {
    co_await m_hub->signaling().joinCallRoom(room);
  } catch (...) {
    // No room: the assistant's service reads it as no call to join.
    co_return std::nullopt;
  }
  co_return room;
}

QCoro::Task<> CallManager::abandonAssistantRoom(QString roomId) {
  // Once a group transport runs, the call lives in a room, and leaving it from here could cut the
  // call off.
  if (roomId.isEmpty() || (m_group && m_group->transport())) co_return;
  co_await CallTasks::quietly(m_hub->signaling().leaveCallRoom(roomId), QStringLiteral("call_manager_group.quietly"));
}

QCoro::Task<bool> CallManager::escalateForAssistant(QString roomId) {
  if (roomId.isEmpty()) co_return false;
  // Asking twice for the same room succeeds without doing anything. Example: in room A, a request
  // for A gives true and one for B gives false, and the call stays in A.
  if (m_group && m_group->transport()) co_return roomId == m_group->roomId();
  if (peerUserId().isEmpty() || !isCallLive()) co_return false;
  const QPointer<CallManager> self(this);
  GroupCall* group = nullptr;
  const auto gone = [&] { return !self || m_group.get() != group; };
  try {
    const QString own = co_await resolveSelfUserId();
    // Everything tested before the await is tested again, because the call may have ended or moved
    // into a room by then.
    if (!self || (m_group && m_group->transport()) || !m_call || m_call->peerUserId().isEmpty() || !isCallLive())
      co_return false;
    const QString peer = m_call->peerUserId();
    group = &growIntoRoom(roomId, own, stampTransport(roomBase(roomId, m_call->isVideo())));
    group->setStartedRoom(true);
    if (!group->roster().invitedByMe().contains(peer)) group->roster().invitedByMe() << peer;
    // The peer is invited while the one-to-one call still stands, and the throw two lines down
    // covers its ending in the meantime. Unlike upgradeToGroup, a failure here is not rolled back:
    // it ends in failCall.
    co_await m_hub->signaling().inviteToCallRoom(roomId, peer, jsonOf(group->roomInfo()));
    if (gone()) co_return false;
    if (!m_call) throw std::runtime_error("the call ended while the assistant was invited");
    m_call->closeForRoom();
    group->adopt(*m_call);
    m_call.reset();
    co_await group->startTransport();
    if (gone()) co_return false;
    // openAssistantRoom joined this room already; the join is asked again for the roster that the
    // transport needs.
    const QStringList roster = co_await m_hub->signaling().joinCallRoom(roomId);
    if (gone()) co_return false;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return false;
    co_await group->transport()->addParticipant(peer);
    if (gone()) co_return false;
    group->setPhase(CallPhase::inCall, kGroupCall);
    fireAndForget(group->broadcastMediaState(group->localMedia().cameraOff()),
                  QStringLiteral("call.group.media_state"));
    group->refreshMedia();
    notifyListeners();
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.escalate_for_assistant"));
    // Handled below.
  }
  if (!self || (group && m_group.get() != group)) co_return false;
  failCall(QStringLiteral("The call could not add the assistant"));
  notifyListeners();
  co_return false;
}

// --- inviting and removing

QCoro::Task<> CallManager::inviteToGroup(QString userId, QVariantMap roomInfo) {
  GroupCall* group = m_group.get();
  if (!group || group->roomId().isEmpty() || userId.isEmpty()) co_return;
  const QString own = group->ownUserId();
  if (!own.isEmpty() && userId == own) co_return;
  // Extra information goes out with this one invite and is not merged into the room's own, so
  // later invites don't carry it.
  const QVariantMap info = roomInfo.isEmpty() ? group->roomInfo() : merged(group->roomInfo(), roomInfo);
  group->markInvited(userId);
  QStringList& invited = group->roster().invitedByMe();
  // Someone invited again is listed once, but the invite is still sent again.
  if (!invited.contains(userId)) invited << userId;
  notifyListeners();
  // The room id is read before the suspension and nothing follows the await, so the plain `group`
  // pointer is enough here.
  co_await CallTasks::quietly(m_hub->signaling().inviteToCallRoom(group->roomId(), userId, jsonOf(info)),
                              QStringLiteral("call_manager_group.quietly"));
}

QCoro::Task<> CallManager::removeGroupParticipant(QString userId) {
  // The group is used again after the await, so a QPointer is needed to notice that it went away
  // meanwhile.
  const QPointer<GroupCall> group(m_group.get());
  if (!group || group->roomId().isEmpty() || userId.isEmpty() || userId == m_selfUserId) co_return;
  // Read before the request, since the removal itself may drop the peer while this waits. Example:
  // someone still being rung gives false and is cleared below; someone in the call gives true and
  // is left to onParticipantLeft.
  const bool wasPeer = group->transport() && group->transport()->hasPeer(userId);
  co_await CallTasks::quietly(m_hub->signaling().removeParticipant(group->roomId(), userId),
                              QStringLiteral("call_manager_group.quietly"));
  if (!group || wasPeer) co_return;
  // An invitee who never joined is dropped here; a participant goes when
  // the room says it left.
  group->roster().clearInvited(userId);
  group->roster().invitedByMe().removeAll(userId);
  group->refreshLists();
  notifyListeners();
}

// --- the invite that rings

void CallManager::onGroupInvite(const QString& from, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty()) return;
  const QVariantMap info = GroupCall::coerceRoomInfo(payload.value(QLatin1String("roomInfo")).toVariant());
  const bool inRoom = m_group && m_group->transport();
  // An invite from the very person on the current call means they are growing it into a room.
  // Example: in a call with u1, an invite from u1 moves the call over, while one from u2 falls to
  // the next check and is ignored.
  if (!inRoom && isCallLive() && !hasPendingIncomingOffer() && !from.isEmpty() && from == peerUserId()) {
    fireAndForget(joinGroupFromEscalation(from, room, info), QStringLiteral("call.group.escalation"));
    return;
  }
  // A repeated invite for the same room would otherwise restart the ringing, and one that arrives
  // during a call would replace m_group.
  if ((m_group && room == m_group->roomId()) || isCallLive() || hasPendingIncomingOffer()) return;
  QString name = info.value(QStringLiteral("inviterName")).toString().trimmed();
  if (name.isEmpty()) name = info.value(QStringLiteral("callerName")).toString().trimmed();
  // Registered before the alert and the status below, which show the caller's label.
  m_labels.registerLabel(from, name);
  // An idle call may be left over, made just to hold ids or camera states. It is cleared before
  // the invite takes over.
  if (m_call && !m_call->isLive()) finishCall();
  m_group = std::make_unique<GroupCall>(*this, CallPhase::idle, GroupCall::roomInfoIsVideo(info));
  // The invite is filled in before the alert starts, because ringingCallerLabel and ringingIsVideo
  // take no arguments and read what the manager holds.
  m_group->setInvite(from, room, info);
  m_group->setInviteRinging(true);
  m_ringing.startAlert(ringingCallerLabel(), ringingIsVideo());
  m_group->setPhase(CallPhase::ringing, QStringLiteral("Incoming group call from ") + m_labels.displayLabelFor(from));
  notifyListeners();
}

QCoro::Task<> CallManager::acceptGroupCall(bool video) {
  GroupCall* group = m_group.get();
  // The latch lets one accept through, so a second tap during the awaits does nothing. It is tried
  // last, so it isn't taken when there is no ringing invite.
  if (!group || !group->inviteRinging() || !group->acceptLatch().tryBegin()) co_return;
  const QPointer<CallManager> self(this);
  const auto gone = [&] { return !self || m_group.get() != group; };
  try {
    initialize();
    group->setVideo(video);
    const QString own = co_await resolveSelfUserId();
    if (gone()) co_return;
    co_await m_host->showCallConsoleForAccept();
    if (gone()) co_return;
    // The invite may have stopped ringing while the console opened. The latch is released and
    // nothing is joined.
    if (!group->inviteRinging()) {
      group->acceptLatch().end();
      co_return;
    }
    // Copied because the invite is emptied further down, before the join that still needs the id.
    const QString room = group->inviteRoomId();
    group->openRoom(room, own, merged(roomBase(room, video), group->inviteRoomInfo()));
    // The call holds the phase while its media opens.
    group->setPhase(CallPhase::connecting);
    co_await group->startTransport();
    if (gone()) co_return;
    CallAudioRouter::resetForNewCall();
    resetCallBackgroundEffect();
    CallAudioRouter::applyDefaultForCallType(video);
    group->setStartedRoom(false);
    group->setPhase(CallPhase::connecting, QStringLiteral("Joining group call…"));
    // The invite counts as ringing until the transport has started. From here the room's own id
    // identifies the call, and alert and timeout are stopped.
    group->setInviteRinging(false);
    group->setInvite({}, {}, {});
    m_ringing.stopAlert();
    m_ringing.stopTimeout();
    notifyListeners();
    const QStringList roster = co_await m_hub->signaling().joinCallRoom(room);
    if (gone()) co_return;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return;
    co_await group->stats().applyVideoEncoderParams();
    if (gone()) co_return;
    // The early returns above skip this, since the latch belongs to the group that is gone by
    // then.
    group->acceptLatch().end();
    notifyListeners();
    co_return;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.accept_group_call"));
    // Handled below.
  }
  if (gone()) co_return;
  failCall(QStringLiteral("Failed to join group call"));
  notifyListeners();
}

QCoro::Task<> CallManager::declineGroupCall() {
  if (!hasPendingGroupInvite()) co_return;
  // Room, inviter and phase are copied first, because finishGroup ends the group that holds them.
  // The hub is told last, so the ringing stops here without waiting for the network.
  const QString room = m_group->inviteRoomId();
  const QString inviter = m_group->inviter();
  const CallPhase before = phase();
  m_ringing.stopTimeout();
  m_status = QStringLiteral("Group call declined");
  finishGroup();
  followEffectsForPhase(before);
  notifyListeners();
  if (!room.isEmpty() && !inviter.isEmpty())
    co_await CallTasks::quietly(m_hub->signaling().declineGroupInvite(room, inviter),
                                QStringLiteral("call_manager_group.quietly"));
}

// --- the room's events

void CallManager::onRemovedFromRoom(const QString&, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty() || !m_group) return;
  // A joined room and a ringing invite keep their ids apart, so the removal is matched against
  // each in turn. An id that fits neither is ignored.
  if (m_group->transport() && room == m_group->roomId()) {
    m_status = QStringLiteral("You were removed from the call");
    m_group->markRemoteEnded();
    // With remote set, endCall sends no hang-up and does not overwrite the status, and the empty
    // status keeps the text set above.
    fireAndForget(endCall(std::nullopt, false, true), QStringLiteral("call.group.removed"));
    return;
  }
  // The invite was withdrawn before it was answered. There is no transport to close, so the group
  // is dropped directly.
  if (m_group->inviteRinging() && room == m_group->inviteRoomId()) {
    m_ringing.stopTimeout();
    m_status = CallText::callEnded;
    finishGroup();
    notifyListeners();
  }
}

void CallManager::onParticipantJoined(const QString& roomId, const QString& userId) {
  // Late events from a room that was left, or from another room, must not change the current
  // roster.
  if (!m_group || roomId != m_group->roomId()) return;
  m_group->onParticipantJoined(userId);
}

void CallManager::onParticipantLeft(const QString& roomId, const QString& userId) {
  if (!m_group || !m_group->transport() || roomId != m_group->roomId()) return;
  // The user's own departure is not a participant's. Both ids are compared, the transport's and
  // the manager's.
  if (userId == m_group->transport()->localUserId() || userId == m_selfUserId) return;
  // A true answer keeps the call going. Otherwise nobody is left to talk to, and the call ends as
  // if the other side had ended it, keeping the status set here.
  if (m_group->onParticipantGone(userId, true)) return;
  m_status = QStringLiteral("Everyone left the call");
  m_group->markRemoteEnded();
  fireAndForget(endCall(std::nullopt, false, true), QStringLiteral("call.group.everyone_left"));
}
