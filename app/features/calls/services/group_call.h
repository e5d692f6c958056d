#pragma once

// One group call, from the invite that rings (or the room this side opens,
// or the one-to-one call that grows into one) to its end, when the account's
// call manager destroys it, leaving its room: the room and its information,
// the mesh transport to every participant, the roster, the user's media for
// it, the screen share, the extra cameras and the statistics.

#include "core/runtime/clock.h"
#include "features/calls/services/call_media_owner.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_values.h"
#include "features/calls/services/group_call_roster.h"
#include "features/calls/services/group_call_transport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Call;
class CallExtraCameras;
class CallLocalMedia;
class CallManager;
class CallScreenShare;
class CallStatsPoller;
class VideoRenderer;

class GroupCall : public QObject, public CallMediaOwner {
 public:
  static bool isAiParticipant(const QString& userId) { return GroupCallRoster::isAiParticipant(userId); }
  // A room's information from the hub: a map (or an object) with text keys;
  // anything else is empty.
  static QVariantMap coerceRoomInfo(const QVariant& value);
  // The transport a room joined from an invite gets: what its information
  // names, except that this build joins every room over the mesh.
  static GroupCallTransportKind transportForExistingRoom(const QVariantMap& roomInfo);
  // "video", else "isVideo", else "callType" of the room information.
  static bool roomInfoIsVideo(const QVariantMap& roomInfo);

  GroupCall(CallManager& manager, CallPhase phase, bool video);
  // Leaves the room (the others learn it from the room) and disposes the transport.
  ~GroupCall() override;

  CallManager& manager() const { return m_manager; }
  CallPhase phase() const { return m_phase; }
  bool isLive() const override { return callPhaseIsLive(m_phase); }
  bool isVideo() const override { return m_video; }
  void setVideo(bool video) { m_video = video; }
  void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
  int durationSeconds() const { return m_durationSeconds; }
  const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }
  // The ids of the one-to-one call it grew from.
  std::optional<QString> activeCallId() const override;
  const std::optional<QString>& outgoingCallId() const { return m_outgoingCallId; }
  bool remoteEnded() const { return m_remoteEnded; }
  void markRemoteEnded() { m_remoteEnded = true; }

  // The invite that rings: its inviter, room and information.
  bool inviteRinging() const { return m_inviteRinging; }
  void setInviteRinging(bool ringing) { m_inviteRinging = ringing; }
  const QString& inviter() const { return m_inviter; }
  const QString& inviteRoomId() const { return m_inviteRoom; }
  const QVariantMap& inviteRoomInfo() const { return m_inviteInfo; }
  void setInvite(QString inviterId, QString roomId, QVariantMap roomInfo);
  bool inviteIsVideo() const { return m_inviteRinging && roomInfoIsVideo(m_inviteInfo); }

  // The room.
  const QString& roomId() const { return m_roomId; }
  const QVariantMap& roomInfo() const { return m_roomInfo; }
  void mergeRoomInfo(const QVariantMap& info);
  bool startedRoom() const { return m_startedRoom; }
  void setStartedRoom(bool started) { m_startedRoom = started; }
  GroupCallRoster& roster() { return m_roster; }
  // Invited now (pending for 60 s); the lists follow.
  void markInvited(const QString& userId);
  // The lists again from the call's own transport.
  void refreshLists();
  AcceptLatch& acceptLatch() { return m_acceptLatch; }
  const GroupCallRoster& roster() const { return m_roster; }
  GroupCallTransport* transport() const override { return m_transport; }
  // The call's own mesh to every participant of `roomId`.
  void openRoom(QString roomId, QString localUserId, QVariantMap roomInfo);
  // The setters' transport, not the call's own: it is never disposed here.
  void setForeignTransport(GroupCallTransport* transport, QStringList participants, QStringList pendingInvitees,
                           QStringList sharing);
  // The call's own stream to every edge (one kept from the one-to-one call
  // keeps its muted microphone and its camera state), then the transport.
  QCoro::Task<> startTransport();
  // Takes over what a one-to-one call brings into the room: its phase, its
  // duration, its ids, the user's media and the screen share.
  void adopt(Call& call);

  // Whose edge is up; their streams.
  int participantCount() const;
  bool peerConnected(const QString& userId) const;
  std::optional<CallMediaStream> remoteStreamFor(const QString& userId) const;
  QString ownUserId() const;
  bool canRemove(const QString& userId) const;
  // A group offer, answer or candidate for this room; false: not one for a room.
  bool routeSignal(const QString& kind, const QString& from, const QJsonObject& payload);
  void onParticipantJoined(const QString& userId);
  // A participant who hung up or left; false when no one is left but the AI.
  bool onParticipantGone(const QString& userId, bool left);
  bool applyPeerState(const QString& from, const QJsonObject& payload);
  bool isParticipant(const QString& userId) const;

  // The controls, on every edge.
  void toggleMute();
  QCoro::Task<> toggleCamera();
  QCoro::Task<> switchCamera();
  QCoro::Task<> broadcastMediaState(bool videoPaused);

  // What the screens read.
  const CallMediaState& media() const { return m_media; }
  void setMediaState(CallMediaState media);
  void refreshMedia();
  VideoRenderer* remoteVideo(const QString& trackId) const;
  VideoRenderer* localVideo(const QString& trackId) const;
  std::optional<CallMediaStream> pipScreenStream() const;
  std::optional<CallMediaStream> pipCameraStream() const;
  const std::optional<CallQualityStats>& qualityStats() const { return m_quality; }
  void setQualityStats(std::optional<CallQualityStats> stats);

  CallScreenShare& screenShare() const { return *m_screenShare; }
  CallExtraCameras& cameras() const { return *m_cameras; }
  CallStatsPoller& stats() override { return *m_stats; }
  CallLocalMedia& localMedia() override { return *m_localMedia; }

  // CallMediaOwner.
  QObject* lifetime() override { return this; }
  WebRtcPeerConnection* peerConnection() const override { return nullptr; }
  QString videoSenderId() const override { return {}; }
  bool sharingScreen() const override;
  CallManagerHost& host() override;
  QCoro::Task<> renegotiate() override { co_return; }
  void showStatus(const QString& status) override;
  void mediaChanged() override { refreshMedia(); }
  void notify() override;
  QCoro::Task<QString> selfUserId() override;
  QCoro::Task<> broadcast(QJsonObject payload) override;

 private:
  std::unique_ptr<GroupCallTransport> newSession(const QString& roomId, const QString& localUserId);
  QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> newPeerConnection();
  QCoro::Task<bool> ensureLocalMedia();
  bool publishTo(WebRtcPeerConnection* connection);
  void applyToSenders();
  void onPeersChanged();
  void startDurationClock();
  void disposeTransport();

  CallManager& m_manager;
  CallPhase m_phase = CallPhase::idle;
  bool m_video = false;
  bool m_remoteEnded = false;
  std::optional<QString> m_outgoingCallId;
  std::optional<QString> m_incomingCallId;
  std::optional<QDateTime> m_connectedAt;
  int m_durationSeconds = 0;
  ClockTimer m_durationTimer;

  bool m_inviteRinging = false;
  QString m_inviter;
  QString m_inviteRoom;
  QVariantMap m_inviteInfo;

  QString m_roomId;
  QVariantMap m_roomInfo;
  bool m_startedRoom = false;
  GroupCallTransport* m_transport = nullptr;
  // The transport of the call's own room (m_transport points to it).
  std::unique_ptr<GroupCallTransport> m_ownTransport;
  GroupCallRoster m_roster;
  AcceptLatch m_acceptLatch;
  CallMediaState m_media;
  std::optional<CallQualityStats> m_quality;

  // Last: they reach into the members above.
  std::unique_ptr<CallLocalMedia> m_localMedia;
  std::unique_ptr<CallStatsPoller> m_stats;
  std::unique_ptr<CallScreenShare> m_screenShare;
  std::unique_ptr<CallExtraCameras> m_cameras;
};
