/*
 * Makes, joins and grows group call rooms, and acts on the room events that reach the call
 * manager. A room comes about in three ways: started outright, grown out of a live one-to-one call
 * by either end of it, or accepted from a ringing invite. In each of them the group call is opened
 * first, then its transport starts, and then the roster or the former peer goes into that
 * transport. The call and the group call are reached through the manager and can be replaced
 * during a co_await, so these sequences check that both the manager and their own group call are
 * still there before they go on. A failed start or join ends the call, while a failed upgrade can
 * fall back to the one-to-one call as long as that is still open.
 */
#include "features/calls/services/group_calls.h"

#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_progress.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "l10n/keys/call.h"

#include <QPointer>
#include <QUuid>

#include <exception>

namespace {

const QString kGroupCall = QStringLiteral("Group call");
const QString kCouldNotAdd = QStringLiteral("Could not add people to the call");

QString newRoomId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// `base` with the entries of `over` on top.
QVariantMap merged(QVariantMap base, const QVariantMap& over) {
  // An entry of `over` wins over the same key in `base`: {video: true} with {video: false} on top
  // gives false. Callers therefore put roomBase underneath, where it only fills in what the given
  // room information lacks.
  for (auto it = over.constBegin(); it != over.constEnd(); ++it) base.insert(it.key(), it.value());
  return base;
}

QJsonObject roomJson(const QVariantMap& map) { return QJsonObject::fromVariantMap(map); }

// What every room's information starts from.
QVariantMap roomBase(const QString& roomId, bool video) {
  return {{QStringLiteral("roomId"), roomId}, {QStringLiteral("video"), video}};
}

QJsonObject hangUpPayload() { return {{QStringLiteral("reason"), QStringLiteral("hangup")}}; }

}  // namespace

// --- starting

// --- growing a one-to-one call

// --- inviting and removing

// --- the invite that rings

// --- the room's events

bool GroupCalls::shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId,
                                        const QString& ownUserId) {
  // Ids are compared without surrounding blanks, so with peer "a" a new id " a " is refused. An
  // empty own or peer id skips its own test only, while an empty new id is always refused.
  const QString peer = currentPeerId.trimmed();
  const QString added = newUserId.trimmed();
  const QString own = ownUserId.trimmed();
  if (added.isEmpty()) return false;
  if (!own.isEmpty() && added == own) return false;
  if (!peer.isEmpty() && added == peer) return false;
  return true;
}

GroupCall& GroupCalls::growIntoRoom(const QString& roomId, const QString& own, QVariantMap roomInfo) {
  // The group call takes over the phase and the video flag of the one-to-one call, or starts idle
  // without one. The one-to-one call itself is not touched here: callers close it and move it into
  // the room as separate steps, which lets upgradeToGroup back out before that point.
  m_owner.openGroupCall(m_manager.call() ? m_manager.call()->phase() : CallPhase::idle, m_manager.call() && m_manager.call()->isVideo());
  m_manager.groupCall()->openRoom(roomId, own, std::move(roomInfo));
  return *m_manager.groupCall();
}

void GroupCalls::setInviterIdentity(const QVariantMap& identity) {
  if (identity.isEmpty()) return;
  // Collects over several calls: a later identity replaces the keys it names and leaves the rest.
  // A group call that is already open gets the new entries too.
  m_inviterIdentity = merged(m_inviterIdentity, identity);
  if (m_manager.groupCall()) m_manager.groupCall()->mergeRoomInfo(identity);
}

QCoro::Task<std::optional<QString>> GroupCalls::startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video) {
  if (m_manager.isCallLive() || m_manager.hasPendingIncomingOffer()) {
    m_manager.host().showMessage(AppLocalizations::of(nullptr).text(tx::callUiAlreadyOnCall));
    co_return std::nullopt;
  }
  // The manager can be destroyed while this coroutine waits. m_manager is a plain reference and
  // cannot tell, so `self` is tested after the wait and before anything else is read.
  const QPointer<CallManager> self(&m_manager);
  const CallPermission permission = co_await m_manager.host().callPermission(video);
  if (!self) co_return std::nullopt;
  // A voice call stops only at a denial, while a video call needs the permission to be granted
  // outright.
  if (permission == CallPermission::denied || (video && permission != CallPermission::granted)) {
    m_manager.host().showMessage(video ? AppLocalizations::of(nullptr).text(tx::callUiCamMicNeededToStartVideo)
                              : AppLocalizations::of(nullptr).text(tx::callUiMicNeededToStart));
    co_return std::nullopt;
  }
  // Tested a second time because a call may have started or come in while the permission was being
  // asked for.
  if (m_manager.isCallLive() || m_manager.hasPendingIncomingOffer()) co_return std::nullopt;
  const QString room = newRoomId();
  // The call holds the phase while it sets up: a second start finds it busy.
  m_owner.openGroupCall(CallPhase::calling, video);
  m_owner.setStatus(QStringLiteral("Starting group call…"));
  GroupCall* group = m_manager.groupCall();
  // `self` comes first so that m_manager is not read once the manager is gone. The group is
  // compared by address only: a different or null current group means this call was ended or
  // replaced, and `group` must not be used any more.
  const auto gone = [&] { return !self || m_manager.groupCall() != group; };
  try {
    m_manager.initialize();
    const QString own = co_await m_owner.self().userId();
    if (gone()) co_return std::nullopt;
    QStringList invitees;
    // Drops blanks, this user and repeats, keeping the order: "b", "a", "b", "" with own id "a"
    // leaves just "b".
    for (const QString& id : userIds)
      if (!id.isEmpty() && id != own && !invitees.contains(id)) invitees << id;
    // The room must be open before the invites further down, since inviteToGroup does nothing
    // while the group has no room id. The stamp goes on last, so a "mediaTransport" in the
    // caller's information cannot change the transport.
    group->openRoom(room, own, stampTransport(merged(roomBase(room, video), roomInfo)));
    m_owner.backgroundFollow().reset();
    group->audio().applyDefault(video);
    group->setStartedRoom(true);
    group->progress().setPhase(CallPhase::calling, QStringLiteral("Starting group call…"));
    m_manager.host().ensureCallConsoleVisible();
    // The transport has to exist before the room is joined, because the roster that joining
    // returns is handed straight to it.
    co_await group->startTransport();
    if (gone()) co_return std::nullopt;
    const QStringList roster = co_await m_manager.hub().signaling().joinCallRoom(room);
    if (gone()) co_return std::nullopt;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return std::nullopt;
    co_await group->stats().applyVideoEncoderParams();
    for (const QString& id : invitees) {
      // Each invite waits for the hub, so the call can end between two of them; the people left in
      // the list are then not invited.
      if (gone()) co_return std::nullopt;
      co_await inviteToGroup(id);
    }
    if (gone()) co_return std::nullopt;
    m_manager.notifyListeners();
    co_return room;
  } catch (...) {
    // The failure is the call's end, which its status says.
    if (!gone()) m_owner.callFailed(QStringLiteral("Group call failed to start"));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> GroupCalls::startCallFromGroup(QStringList memberIds, QString groupName,
                                                                    bool video) {
  const QString own = co_await m_owner.self().userId();
  // startGroupCall leaves out the own id as well, along with blanks and repeats, and makes the
  // checks for a busy line and for permission.
  memberIds.removeAll(own);
  QVariantMap roomInfo;
  roomInfo.insert(QStringLiteral("roomName"), groupName);
  co_return co_await startGroupCall(memberIds, roomInfo, video);
}

QCoro::Task<std::optional<QString>> GroupCalls::upgradeToGroup(QString userId, QVariantMap roomInfo) {
  // Already in a room, so the person is simply invited to it. The transport is tested too because
  // a group call also exists while an invite is only ringing, and that is no room to invite into.
  if (m_manager.groupCall() && m_manager.groupCall()->transport()) {
    co_await inviteToGroup(userId, roomInfo);
    co_return m_manager.groupCall() && !m_manager.groupCall()->roomId().isEmpty() ? std::optional<QString>(m_manager.groupCall()->roomId()) : std::nullopt;
  }
  if (!m_manager.call() || m_manager.call()->peerUserId().isEmpty() || !m_manager.isCallLive()) {
    m_manager.host().showMessage(AppLocalizations::of(nullptr).text(tx::callUiStartCallFirst));
    co_return std::nullopt;
  }
  const QPointer<CallManager> self(&m_manager);
  const QString own = co_await m_owner.self().userId();
  if (!self) co_return std::nullopt;
  // Another path opened a room while the user id was being fetched. The second pass takes the
  // first branch and invites into that room, where going on would have made a second one.
  if (m_manager.groupCall() && m_manager.groupCall()->transport()) co_return co_await upgradeToGroup(userId, roomInfo);
  // The one-to-one call may have ended during the same wait, and everything below reads it.
  if (!m_manager.call() || m_manager.call()->peerUserId().isEmpty() || !m_manager.isCallLive()) {
    m_manager.host().showMessage(AppLocalizations::of(nullptr).text(tx::callUiStartCallFirst));
    co_return std::nullopt;
  }
  const QString peer = m_manager.call()->peerUserId();
  if (!shouldEscalateToGroup(peer, userId, own)) {
    m_manager.host().showMessage(AppLocalizations::of(nullptr).text(tx::callUiChooseOtherPerson));
    co_return std::nullopt;
  }
  const QString room = newRoomId();
  GroupCall* group = &growIntoRoom(room, own, stampTransport(merged(roomBase(room, m_manager.call()->isVideo()), roomInfo)));
  group->setStartedRoom(true);
  QStringList& invited = group->roster().invitedByMe();
  // The former peer counts as invited by this side as well, since it has to be asked into the room
  // like the new person.
  if (!invited.contains(peer)) invited << peer;
  if (!invited.contains(userId)) invited << userId;
  const auto gone = [&] { return !self || m_manager.groupCall() != group; };
  // Marks the point of no return. While it is false a failure can leave the one-to-one call
  // running; once it is true that connection has been closed and the failure has to end the call.
  bool oneToOneClosed = false;
  try {
    co_await m_manager.hub().signaling().joinCallRoom(room);
    if (gone()) co_return std::nullopt;
    co_await m_manager.hub().signaling().inviteToCallRoom(room, peer, roomJson(group->roomInfo()));
    if (gone()) co_return std::nullopt;
    co_await m_manager.hub().signaling().inviteToCallRoom(room, userId, roomJson(group->roomInfo()));
    if (gone()) co_return std::nullopt;
    group->markInvited(userId);
    // Without a call there is no media to move. The throw reaches the rollback with oneToOneClosed
    // still false, but as call() is null the branch that keeps the call is skipped and the last
    // one runs: the hang-up signal, then callFailed.
    if (!m_manager.call()) throw std::runtime_error("the call ended while people were invited");
    // The one-to-one call goes into the room: its media and share with it.
    m_manager.call()->closeForRoom();
    m_owner.moveCallIntoRoom(*group);
    oneToOneClosed = true;
    co_await group->startTransport();
    if (gone()) co_return std::nullopt;
    // The peer is added by name, because the roster returned by the join above was not kept and
    // the peer had not been invited yet at that time.
    co_await group->transport()->addParticipant(peer);
    if (gone()) co_return std::nullopt;
    group->progress().setPhase(CallPhase::inCall, kGroupCall);
    fireAndForget(group->broadcastMediaState(group->localMedia().cameraOff()),
                  QStringLiteral("call.group.media_state"));
    group->refreshMedia();
    m_manager.notifyListeners();
    co_return room;
  } catch (...) {
    // Handled below: a failure rolls the room back whole.
  }
  // If the group call was ended or replaced in the meantime, there is nothing of this upgrade left
  // to roll back, and the newer state must not be touched.
  if (gone()) co_return std::nullopt;
  m_owner.breadcrumb(QStringLiteral("upgrade to a group failed; rolled back"), QStringLiteral("warning"),
             QVariantMap{{QStringLiteral("oneToOneClosed"), oneToOneClosed}});
  // The group call goes first in both outcomes; only then is it decided whether the one-to-one
  // call continues or ends.
  m_owner.finishGroupCall();
  if (!oneToOneClosed && m_manager.call()) {
    // The one-to-one call goes on as it was.
    m_manager.host().showMessage(kCouldNotAdd);
    m_manager.call()->refreshMedia();
    m_manager.notifyListeners();
    co_return std::nullopt;
  }
  // Its connection is gone: the former peer is told and the call ends.
  m_manager.hub().sendUnawaited(CallHubLink::Signal::hangUp, peer, hangUpPayload(), QStringLiteral("call.group.rollback"));
  m_owner.callFailed(kCouldNotAdd);
  m_manager.host().showMessage(kCouldNotAdd);
  m_manager.notifyListeners();
  co_return std::nullopt;
}

// The other end of upgradeToGroup: the peer of a live one-to-one call has invited this side into a
// room, and the call moves there without ringing. onInvite starts it and does not wait for it.
QCoro::Task<> GroupCalls::joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo) {
  const QPointer<CallManager> self(&m_manager);
  GroupCall* group = nullptr;
  const auto gone = [&] { return !self || m_manager.groupCall() != group; };
  try {
    const QString own = co_await m_owner.self().userId();
    // Another move into a room, or the call's end, came first.
    if (!self || (m_manager.groupCall() && m_manager.groupCall()->transport()) || !m_manager.isCallLive() || !m_manager.call() || m_manager.call()->peerUserId() != inviterId)
      co_return;
    // The information is not stamped here, so what the inviter wrote under "mediaTransport" stays
    // in the map as it came.
    group = &growIntoRoom(roomId, own, merged(roomBase(roomId, m_manager.call()->isVideo()), roomInfo));
    group->setStartedRoom(false);
    // The order matters: the one-to-one connection closes, its media moves to the group, and only
    // then does the transport start, with that media in place.
    m_manager.call()->closeForRoom();
    m_owner.moveCallIntoRoom(*group);
    co_await group->startTransport();
    if (gone()) co_return;
    const QStringList roster = co_await m_manager.hub().signaling().joinCallRoom(roomId);
    if (gone()) co_return;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return;
    co_await group->stats().applyVideoEncoderParams();
    if (gone()) co_return;
    // Asks for the inviter explicitly, so the connection to them does not depend on the roster
    // naming them.
    co_await group->transport()->addParticipant(inviterId);
    if (gone()) co_return;
    group->progress().setPhase(CallPhase::inCall, kGroupCall);
    fireAndForget(group->broadcastMediaState(group->localMedia().cameraOff()),
                  QStringLiteral("call.group.media_state"));
    group->refreshMedia();
    m_manager.notifyListeners();
    co_return;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.join_group_from_escalation"));
    // Handled below.
  }
  // A null `group` means the failure came before the room was opened. The call is ended in that
  // case too; only a group call that someone else ended or replaced is left alone.
  if (!self || (group && m_manager.groupCall() != group)) co_return;
  m_owner.callFailed(QStringLiteral("The call ended while adding someone"));
  m_manager.notifyListeners();
}

// Joins a new room while the one-to-one call goes on unchanged; no group call is opened yet. The
// returned id is meant for escalateForAssistant, which moves the call there, or for
// abandonAssistantRoom, which leaves the room again.
QCoro::Task<std::optional<QString>> GroupCalls::openAssistantRoom() {
  if (m_manager.groupCall() && m_manager.groupCall()->transport())
    co_return m_manager.groupCall()->roomId().isEmpty() ? std::nullopt : std::optional<QString>(m_manager.groupCall()->roomId());
  if (!m_manager.isCallLive() || m_manager.peerUserId().isEmpty()) co_return std::nullopt;
  const QString room = newRoomId();
  try {
    co_await m_manager.hub().signaling().joinCallRoom(room);
  } catch (...) {
    // No room: the assistant's service reads it as no call to join.
    co_return std::nullopt;
  }
  co_return room;
}

QCoro::Task<> GroupCalls::abandonAssistantRoom(QString roomId) {
  // Once a group transport exists the room may be the one in use, so it is not left from here.
  if (roomId.isEmpty() || (m_manager.groupCall() && m_manager.groupCall()->transport())) co_return;
  co_await CallTasks::quietly(m_manager.hub().signaling().leaveCallRoom(roomId), QStringLiteral("call_manager_group.quietly"));
}

QCoro::Task<bool> GroupCalls::escalateForAssistant(QString roomId) {
  if (roomId.isEmpty()) co_return false;
  // When the call is already in a room, success depends on which one: the same id is true, a
  // different one is false, and neither changes anything.
  if (m_manager.groupCall() && m_manager.groupCall()->transport()) co_return roomId == m_manager.groupCall()->roomId();
  if (m_manager.peerUserId().isEmpty() || !m_manager.isCallLive()) co_return false;
  const QPointer<CallManager> self(&m_manager);
  GroupCall* group = nullptr;
  const auto gone = [&] { return !self || m_manager.groupCall() != group; };
  try {
    const QString own = co_await m_owner.self().userId();
    if (!self || (m_manager.groupCall() && m_manager.groupCall()->transport()) || !m_manager.call() || m_manager.call()->peerUserId().isEmpty() || !m_manager.isCallLive())
      co_return false;
    const QString peer = m_manager.call()->peerUserId();
    group = &growIntoRoom(roomId, own, stampTransport(roomBase(roomId, m_manager.call()->isVideo())));
    group->setStartedRoom(true);
    if (!group->roster().invitedByMe().contains(peer)) group->roster().invitedByMe() << peer;
    // The peer is invited before this side's join below, the reverse of upgradeToGroup. A room
    // from openAssistantRoom has been joined already, and the later join is what supplies the
    // roster for syncRoster.
    co_await m_manager.hub().signaling().inviteToCallRoom(roomId, peer, roomJson(group->roomInfo()));
    if (gone()) co_return false;
    if (!m_manager.call()) throw std::runtime_error("the call ended while the assistant was invited");
    m_manager.call()->closeForRoom();
    m_owner.moveCallIntoRoom(*group);
    co_await group->startTransport();
    if (gone()) co_return false;
    const QStringList roster = co_await m_manager.hub().signaling().joinCallRoom(roomId);
    if (gone()) co_return false;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return false;
    co_await group->transport()->addParticipant(peer);
    if (gone()) co_return false;
    group->progress().setPhase(CallPhase::inCall, kGroupCall);
    fireAndForget(group->broadcastMediaState(group->localMedia().cameraOff()),
                  QStringLiteral("call.group.media_state"));
    group->refreshMedia();
    m_manager.notifyListeners();
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.escalate_for_assistant"));
    // Handled below.
  }
  // There is no way back to the one-to-one call here, unlike in upgradeToGroup: a failure ends the
  // call even if it came before closeForRoom.
  if (!self || (group && m_manager.groupCall() != group)) co_return false;
  m_owner.callFailed(QStringLiteral("The call could not add the assistant"));
  m_manager.notifyListeners();
  co_return false;
}

QCoro::Task<> GroupCalls::inviteToGroup(QString userId, QVariantMap roomInfo) {
  GroupCall* group = m_manager.groupCall();
  if (!group || group->roomId().isEmpty() || userId.isEmpty()) co_return;
  const QString own = group->ownUserId();
  if (!own.isEmpty() && userId == own) co_return;
  // The extra entries go out with this invite only; the group's own information stays as it is for
  // the next one.
  const QVariantMap info = roomInfo.isEmpty() ? group->roomInfo() : merged(group->roomInfo(), roomInfo);
  // The person is listed as invited, and the listeners are told, before the hub has answered, so
  // the screens do not wait for the network.
  group->markInvited(userId);
  QStringList& invited = group->roster().invitedByMe();
  if (!invited.contains(userId)) invited << userId;
  m_manager.notifyListeners();
  co_await CallTasks::quietly(m_manager.hub().signaling().inviteToCallRoom(group->roomId(), userId, roomJson(info)),
                              QStringLiteral("call_manager_group.quietly"));
}

QCoro::Task<> GroupCalls::removeGroupParticipant(QString userId) {
  // The group call itself is watched here, since after the wait nothing but this group is used
  // until the listeners are told.
  const QPointer<GroupCall> group(m_manager.groupCall());
  if (!group || group->roomId().isEmpty() || userId.isEmpty() || userId == m_owner.self().knownUserId()) co_return;
  // Read before the wait: if the participant's leaving is handled while the hub answers, hasPeer
  // would then say false and a real participant would be treated as an invitee who never joined.
  const bool wasPeer = group->transport() && group->transport()->hasPeer(userId);
  co_await CallTasks::quietly(m_manager.hub().signaling().removeParticipant(group->roomId(), userId),
                              QStringLiteral("call_manager_group.quietly"));
  if (!group || wasPeer) co_return;
  // An invitee who never joined is dropped here; a participant goes when
  // the room says it left.
  group->roster().clearInvited(userId);
  group->roster().invitedByMe().removeAll(userId);
  group->refreshLists();
  m_manager.notifyListeners();
}

void GroupCalls::onInvite(const QString& from, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty()) return;
  const QVariantMap info = coerceRoomInfo(payload.value(QLatin1String("roomInfo")).toVariant());
  const bool inRoom = m_manager.groupCall() && m_manager.groupCall()->transport();
  // An invite from the person this side is already talking to means the call is being grown, so it
  // is joined without asking. A one-to-one offer that is still ringing does not count as talking.
  if (!inRoom && m_manager.isCallLive() && !m_manager.hasPendingIncomingOffer() && !from.isEmpty() && from == m_manager.peerUserId()) {
    fireAndForget(joinGroupFromEscalation(from, room, info), QStringLiteral("call.group.escalation"));
    return;
  }
  // Other invites are dropped without an answer when they name the group call's own room or when
  // this side is busy.
  if ((m_manager.groupCall() && room == m_manager.groupCall()->roomId()) || m_manager.isCallLive() || m_manager.hasPendingIncomingOffer()) return;
  QString name = info.value(QStringLiteral("inviterName")).toString().trimmed();
  if (name.isEmpty()) name = info.value(QStringLiteral("callerName")).toString().trimmed();
  // Registered first, because the ringing text further down asks for the label of the same id.
  m_manager.labels().registerLabel(from, name);
  // An ended one-to-one call can still be around; it is cleared away before the group call opens.
  if (m_manager.call() && !m_manager.call()->isLive()) m_owner.finishCall();
  m_owner.openGroupCall(CallPhase::idle, roomInfoIsVideo(info));
  m_manager.groupCall()->invite() = GroupCallInvite{true, from, room, info};
  m_manager.ringing().startAlert(m_manager.ringing().callerLabel(), m_manager.ringing().isVideo());
  m_manager.groupCall()->progress().setPhase(CallPhase::ringing,
                               QStringLiteral("Incoming group call from ") + m_manager.labels().displayLabelFor(from));
  m_manager.notifyListeners();
}

QCoro::Task<> GroupCalls::acceptGroupCall(bool video) {
  GroupCall* group = m_manager.groupCall();
  // tryBegin stands last so that the latch is taken only for an invite that really rings. A second
  // accept during the waits below finds it taken and returns.
  if (!group || !group->invite().ringing || !group->acceptLatch().tryBegin()) co_return;
  const QPointer<CallManager> self(&m_manager);
  const auto gone = [&] { return !self || m_manager.groupCall() != group; };
  try {
    m_manager.initialize();
    group->setVideo(video);
    const QString own = co_await m_owner.self().userId();
    if (gone()) co_return;
    co_await m_manager.host().showCallConsoleForAccept();
    if (gone()) co_return;
    // The invite can stop ringing while the console opens even though the group call is the same
    // one. The latch is released so that a later invite can be accepted.
    if (!group->invite().ringing) {
      group->acceptLatch().end();
      co_return;
    }
    const QString room = group->invite().roomId;
    group->openRoom(room, own, merged(roomBase(room, video), group->invite().roomInfo));
    // The call holds the phase while its media opens.
    group->progress().setPhase(CallPhase::connecting);
    co_await group->startTransport();
    if (gone()) co_return;
    m_owner.backgroundFollow().reset();
    group->audio().applyDefault(video);
    group->setStartedRoom(false);
    group->progress().setPhase(CallPhase::connecting, QStringLiteral("Joining group call…"));
    // The invite is cleared only after the transport has started. Its room id lives on in `room`,
    // which the join below needs.
    group->invite() = GroupCallInvite{};
    m_manager.ringing().stopAlert();
    m_manager.ringing().stopTimeout();
    m_manager.notifyListeners();
    const QStringList roster = co_await m_manager.hub().signaling().joinCallRoom(room);
    if (gone()) co_return;
    co_await group->transport()->syncRoster(roster);
    if (gone()) co_return;
    co_await group->stats().applyVideoEncoderParams();
    if (gone()) co_return;
    group->acceptLatch().end();
    m_manager.notifyListeners();
    co_return;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("call_manager_group.accept_group_call"));
    // Handled below.
  }
  if (gone()) co_return;
  m_owner.callFailed(QStringLiteral("Failed to join group call"));
  m_manager.notifyListeners();
}

QCoro::Task<> GroupCalls::declineGroupCall() {
  if (!m_manager.hasPendingGroupInvite()) co_return;
  // The room, the inviter and the phase are copied before finishGroupCall, because the steps after
  // it still need them.
  const QString room = m_manager.groupCall()->invite().roomId;
  const QString inviter = m_manager.groupCall()->invite().inviter;
  const CallPhase before = m_manager.phase();
  m_manager.ringing().stopTimeout();
  m_owner.setStatus(QStringLiteral("Group call declined"));
  m_owner.finishGroupCall();
  m_owner.backgroundFollow().followPhase(before);
  m_manager.notifyListeners();
  // The inviter is told last, after the listeners have seen the call end, so a slow hub does not
  // hold up the screens.
  if (!room.isEmpty() && !inviter.isEmpty())
    co_await CallTasks::quietly(m_manager.hub().signaling().declineGroupInvite(room, inviter),
                                QStringLiteral("call_manager_group.quietly"));
}

void GroupCalls::onRemovedFromRoom(const QString&, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty() || !m_manager.groupCall()) return;
  // Both branches compare the room id, so a late message about a room this side is no longer in
  // changes nothing. Being in the room ends the call; a matching invite that still rings is only
  // withdrawn.
  if (m_manager.groupCall()->transport() && room == m_manager.groupCall()->roomId()) {
    m_owner.setStatus(QStringLiteral("You were removed from the call"));
    m_manager.groupCall()->markRemoteEnded();
    fireAndForget(m_manager.endCall(std::nullopt, false, true), QStringLiteral("call.group.removed"));
    return;
  }
  if (m_manager.groupCall()->invite().ringing && room == m_manager.groupCall()->invite().roomId) {
    m_manager.ringing().stopTimeout();
    m_owner.setStatus(CallText::callEnded);
    m_owner.finishGroupCall();
    m_manager.notifyListeners();
  }
}

void GroupCalls::onParticipantJoined(const QString& roomId, const QString& userId) {
  if (!m_manager.groupCall() || roomId != m_manager.groupCall()->roomId()) return;
  m_manager.groupCall()->onParticipantJoined(userId);
}

void GroupCalls::onParticipantLeft(const QString& roomId, const QString& userId) {
  if (!m_manager.groupCall() || !m_manager.groupCall()->transport() || roomId != m_manager.groupCall()->roomId()) return;
  // The hub's news of this side's own leaving is ignored. Both sources of the own id are asked, so
  // a match with either is enough.
  if (userId == m_manager.groupCall()->transport()->localUserId() || userId == m_owner.self().knownUserId()) return;
  // True means the call goes on without that person. False leads to the end of the call, as for a
  // room where nobody else remains.
  if (m_manager.groupCall()->onParticipantGone(userId, true)) return;
  m_owner.setStatus(QStringLiteral("Everyone left the call"));
  m_manager.groupCall()->markRemoteEnded();
  fireAndForget(m_manager.endCall(std::nullopt, false, true), QStringLiteral("call.group.everyone_left"));
}

// --- the setters

void GroupCalls::setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo) {
  // Only the inviter and the information are set. `ringing` and the room id stay as they are, and
  // acceptGroupCall looks at `ringing` before it does anything.
  if (!m_manager.groupCall()) m_owner.openGroupCall(CallPhase::idle, false);
  m_manager.groupCall()->invite().inviter = std::move(inviterId);
  m_manager.groupCall()->invite().roomInfo = std::move(roomInfo);
  m_manager.notifyListeners();
}

void GroupCalls::setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds,
                               QStringList sharingIds) {
  // A null transport stands for "no group call": an open one is finished, and the listeners are
  // told even if there was none.
  if (!transport) {
    if (m_manager.groupCall()) m_owner.finishGroupCall();
    m_manager.notifyListeners();
    return;
  }
  if (!m_manager.groupCall())
    m_owner.openGroupCall(m_manager.call() ? m_manager.call()->phase() : CallPhase::idle, m_manager.call() && m_manager.call()->isVideo());
  m_manager.groupCall()->setForeignTransport(transport, std::move(participantIds), std::move(pendingInviteeIds),
                               std::move(sharingIds));
}
