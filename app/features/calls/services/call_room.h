#pragma once

// The room of a group call: its transport and participants, the group's
// connections and the local media they share.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_incoming.h"

class CallRoom : public CallIncoming {
public:
  using CallIncoming::CallIncoming;

  // The transport's participants with this side; 1 outside a group call.
  int participantCount() const;
  bool aiAssistantIsOnCall() const;
  bool groupPeerConnected(const QString& userId) const;
  std::optional<CallMediaStream> groupRemoteStreamFor(const QString& userId) const;
  // The invited who are not participants yet, in the order they were invited.
  static QStringList computeGroupPendingInvitees(const QStringList& invited, const QStringList& participantIds);
  static QStringList humansOnly(const QStringList& ids);
  // A room's information from the hub: a map (or an object) with text keys;
  // anything else is empty.
  static QVariantMap coerceRoomInfo(const QVariant& value);
  // The transport a room joined from an invite gets: what its information
  // names, except that this build joins every room over the mesh.
  static GroupCallTransportKind transportForExistingRoom(const QVariantMap& roomInfo);
  static bool isAiGroupParticipant(const QString& userId);
  // The group call's transport; null outside a group call.
  GroupCallTransport* groupTransport() const { return m_groupTransport; }
  // Peers of the group call, and those invited who have not joined; empty outside one.
  const QStringList& groupParticipantIds() const { return m_groupParticipants; }
  const QStringList& groupPendingInviteeIds() const { return m_groupInvitees; }
  bool groupPeerSharingScreen(const QString& userId) const { return m_groupSharing.contains(userId); }
  void setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds = {},
                    QStringList sharingIds = {});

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
  friend class CallScreenShare;
  friend class CallExtraCameras;

  void handleParticipantJoined(const QString& roomId, const QString& userId);
  void handleParticipantLeft(const QString& roomId, const QString& userId);
  // A group offer, answer or candidate for the current room; false: not one.
  bool routeGroupSignal(const QString& kind, const QString& from, const QJsonObject& payload);
  std::unique_ptr<GroupCallTransport> newGroupSession(const QString& roomId, const QString& localUserId,
                                                      GroupCallTransportKind kind);
  void installGroupTransport(std::unique_ptr<GroupCallTransport> transport, QString roomId, QVariantMap roomInfo);
  QCoro::Task<> startGroupTransport(bool video);
  QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> createGroupPeerConnection();
  // The mesh's hooks, run apart from the hooks' own captures.
  static QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> groupPeerConnectionFor(QPointer<CallManager> manager);
  static QCoro::Task<bool> groupLocalMediaFor(QPointer<CallManager> manager);
  QCoro::Task<bool> ensureGroupLocalMediaReady();
  bool publishLocalMediaToGroupPeer(WebRtcPeerConnection* connection);
  void onGroupPeersChanged();
  void refreshGroupLists();
  void disposeGroup();
  QString groupOwnUserId() const;
  // The group connections' senders follow the microphone and the camera.
  void applyLocalMediaToGroupSenders();
  QCoro::Task<QStringList> joinRoom(QString roomId);
};
