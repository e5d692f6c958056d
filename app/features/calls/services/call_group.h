#pragma once

// Group calls as the user makes them: starting, joining and declining,
// inviting and removing people, a one-to-one call growing into a room, and
// the room the assistant is seated in.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_room.h"

class CallGroup : public CallRoom {
public:
  using CallRoom::CallRoom;

  static constexpr Millis groupInvitePending{60000};

  // Joins the ringing invite's room ("Joining group call…"); in call once
  // the first participant is there. A failure ends as "Failed to join group
  // call". Nothing without an invite. Never throws.
  QCoro::Task<> acceptGroupCall(bool video);
  // Drops the group invite ("Group call declined") and tells the inviter;
  // nothing without one.
  QCoro::Task<> declineGroupCall();
  // Opens a room and invites `userIds` (without empty ids, oneself and
  // repeats, in their order); the room's id, or none when a call is on
  // ("You're already on a call.") or the set-up failed ("Group call failed
  // to start"). `roomInfo` travels with the invites.
  QCoro::Task<std::optional<QString>> startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video);
  // Adds `userId` to the live call: the one-to-one call moves into a new
  // room with its peer and `userId` invited; in a group call, an invite.
  // The room's id, or none with a snack bar. A failed move rolls back whole:
  // the room is left and the one-to-one call goes on when its connection
  // still stands, else it ends as "Could not add people to the call".
  QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, QVariantMap roomInfo);
  // Invites `userId` into the current room (pending for 60 s); nothing
  // without a room, for an empty id or for oneself. Never throws.
  QCoro::Task<> inviteToGroup(QString userId, QVariantMap roomInfo = {});
  // Merged into the room information that later invitations carry.
  void setInviterIdentity(const QVariantMap& identity);
  const QVariantMap& inviterIdentity() const { return m_inviterIdentity; }
  // The group call starts from a group conversation: its members but the
  // user are invited, the room named after the group.
  QCoro::Task<std::optional<QString>> startCallFromGroup(QStringList memberIds, QString groupName, bool video);
  // Whether the starter of the room or the one who invited `userId` is
  // this side: only then may it remove `userId`.
  bool canRemoveParticipant(const QString& userId) const;
  // Takes `userId` out of the room; an invitee who has not joined is
  // dropped at once, a participant goes when the room says it left.
  QCoro::Task<> removeGroupParticipant(QString userId);
  // The group call's room and its information; empty outside one.
  const QString& groupRoomId() const { return m_roomId; }
  const QVariantMap& groupRoomInfo() const { return m_roomInfo; }
  bool startedRoom() const { return m_startedRoom; }
  const QStringList& invitedByMe() const { return m_invitedByMe; }
  // The participants who are people (the assistant left out).
  QStringList groupHumanParticipantIds() const { return humansOnly(m_groupParticipants); }
  // The ringing group invite's room; empty without one.
  const QString& pendingGroupRoomId() const { return m_groupInviteRoomId; }
  // Whether adding `newUserId` to the call with `currentPeerId` makes a
  // group: not for an empty id, oneself or the peer itself.
  static bool shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId, const QString& ownUserId);
  bool hasPendingGroupInvite() const { return m_pendingGroupInvite; }
  // The ringing group invite's inviter and room information; empty without one.
  const QString& pendingGroupInviter() const { return m_groupInviter; }
  const QVariantMap& pendingGroupRoomInfo() const { return m_groupRoomInfo; }
  // "video", else "isVideo", else "callType" of the room information.
  bool pendingGroupInviteIsVideo() const;
  // Set by the group flow (and tests) with the invite of setPendingIncoming.
  void setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo);
  // The assistant's room of a one-to-one call: a
  // room this side joins while the call stays one-to-one; in a group call,
  // the call's own room. None without a live call with a peer, or when the
  // join fails.
  QCoro::Task<std::optional<QString>> openAssistantRoom();
  // Leaves a room opened for the assistant that it did not take.
  QCoro::Task<> abandonAssistantRoom(QString roomId);
  // Moves the one-to-one call into the assistant's room; false when it
  // cannot ("The call could not add the assistant" when a step failed).
  QCoro::Task<bool> escalateForAssistant(QString roomId);

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallConnection;
  friend class CallIce;
  friend class CallOutgoing;
  friend class CallIncoming;
  friend class CallRoom;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  void handleIncomingGroupCall(const QString& from, const QJsonObject& payload);
  void handleRemovedFromCallRoom(const QString& from, const QJsonObject& payload);
  QCoro::Task<> joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo);
  void markGroupInvited(const QString& userId);
  void clearGroupInvited(const QString& userId);
  void clearAllGroupInvited();
};
