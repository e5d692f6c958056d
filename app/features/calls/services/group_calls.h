#pragma once

// The group calls of the account: starting a room (with the people to
// invite), growing the one-to-one call into one (by adding someone, by the
// peer's own invite, or for the assistant), ringing, joining and declining
// an invite, inviting and removing people, and the room's events from the
// hub. Each room is a GroupCall the manager holds.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class CallManager;
class CallOwner;
class GroupCall;
class GroupCallTransport;

class GroupCalls {
public:
  GroupCalls(CallManager& manager, CallOwner& owner) : m_manager(manager), m_owner(owner) {}

  // Whether adding `newUserId` to the call with `currentPeerId` makes a
  // group: not for an empty id, oneself or the peer itself.
  static bool shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId, const QString& ownUserId);

  // Opens a room and invites `userIds` (without empty ids, oneself and
  // repeats, in their order); the room's id, or none when a call is on
  // ("You're already on a call.") or the set-up failed ("Group call failed
  // to start"). `roomInfo` travels with the invites.
  QCoro::Task<std::optional<QString>> startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video);
  // The group call starts from a group conversation: its members but the
  // user are invited, the room named after the group.
  QCoro::Task<std::optional<QString>> startCallFromGroup(QStringList memberIds, QString groupName, bool video);
  // Adds `userId` to the live call: the one-to-one call moves into a new
  // room with its peer and `userId` invited; in a group call, an invite.
  // The room's id, or none with a snack bar. A failed move rolls back whole:
  // the room is left and the one-to-one call goes on when its connection
  // still stands, else it ends as "Could not add people to the call".
  QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, QVariantMap roomInfo);
  // Invites `userId` into the current room (pending for 60 s); nothing
  // without a room, for an empty id or for oneself. Never throws.
  QCoro::Task<> inviteToGroup(QString userId, QVariantMap roomInfo = QVariantMap());
  // Takes `userId` out of the room; an invitee who has not joined is
  // dropped at once, a participant goes when the room says it left.
  QCoro::Task<> removeGroupParticipant(QString userId);
  // Merged into the room information that later invitations carry.
  void setInviterIdentity(const QVariantMap& identity);
  const QVariantMap& inviterIdentity() const { return m_inviterIdentity; }

  // Joins the ringing invite's room ("Joining group call…"); in call once
  // the first participant is there. A failure ends as "Failed to join group
  // call". Nothing without an invite. Never throws.
  QCoro::Task<> acceptGroupCall(bool video);
  // Drops the group invite ("Group call declined") and tells the inviter;
  // nothing without one.
  QCoro::Task<> declineGroupCall();

  // The assistant's room of a one-to-one call: a room this side joins while
  // the call stays one-to-one; in a group call, the call's own room. None
  // without a live call with a peer, or when the join fails.
  QCoro::Task<std::optional<QString>> openAssistantRoom();
  // Leaves a room opened for the assistant that it did not take.
  QCoro::Task<> abandonAssistantRoom(QString roomId);
  // Moves the one-to-one call into the assistant's room; false when it
  // cannot ("The call could not add the assistant" when a step failed).
  QCoro::Task<bool> escalateForAssistant(QString roomId);

  // The room's events.
  void onInvite(const QString& from, const QJsonObject& payload);
  void onRemovedFromRoom(const QString& from, const QJsonObject& payload);
  void onParticipantJoined(const QString& roomId, const QString& userId);
  void onParticipantLeft(const QString& roomId, const QString& userId);

  // Set by tests (and screens' stand-ins) in place of the flows: the invite
  // that rings, and a group call over `transport`, which is not the call's
  // own (it is never disposed here); null ends the group call.
  void setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo);
  void setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds = {},
                    QStringList sharingIds = {});

private:
  QCoro::Task<> joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo);
  // A group call for the room `roomId` the one-to-one call moves into.
  GroupCall& growIntoRoom(const QString& roomId, const QString& own, QVariantMap roomInfo);

  CallManager& m_manager;
  CallOwner& m_owner;
  QVariantMap m_inviterIdentity;
};
