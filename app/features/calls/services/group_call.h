#pragma once

// One group call, from the invite that rings (or the room this side opens,
// or the one-to-one call that grows into one) to its end, when the account's
// call manager destroys it, leaving its room: the room and its information,
// the mesh transport to every participant, the roster, the user's media for
// it, the screen share, the extra cameras and the statistics.

#include "core/runtime/clock.h"
#include "features/calls/services/call_controls.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_values.h"
#include "features/calls/services/group_call_roster.h"
#include "features/calls/services/group_call_transport.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Call;
class CallAudioRoute;
class CallDelegate;
class CallExtraCameras;
class CallLocalMedia;
class CallManager;
class GroupCallMesh;
class CallMediaOwner;
class CallProgress;
class CallRemoteControl;
class CallScreenShare;
class CallStatsPoller;
class WebRtcCaptureTrack;

// The invite that rings: its inviter, room and information.
struct GroupCallInvite {
  bool ringing = false;
  QString inviter;
  QString roomId;
  QVariantMap roomInfo;
  bool isVideo() const { return ringing && roomInfoIsVideo(roomInfo); }
};

class GroupCall : public QObject, public CallControls {
public:
  // Only the account's owner of calls makes one (CallOwner), and hears
  // through `delegate` when it ends by itself.
  GroupCall(CallManager& manager, CallDelegate& delegate, CallPhase phase, bool video);
  // Leaves the room (the others learn it from the room) and disposes the transport.
  ~GroupCall() override;

  CallManager& manager() const { return m_manager; }
  CallDelegate& delegate() const override { return m_delegate; }
  CallPhase phase() const override;
  bool isLive() const override;
  bool isVideo() const override { return m_video; }
  void setVideo(bool video) { m_video = video; }
  CallProgress& progress() const override { return *m_progress; }
  // The ids of the one-to-one call it grew from.
  std::optional<QString> activeCallId() const override {
    return m_outgoingCallId ? m_outgoingCallId : m_incomingCallId;
  }
  const std::optional<QString>& outgoingCallId() const override { return m_outgoingCallId; }
  bool remoteEnded() const override { return m_remoteEnded; }
  void markRemoteEnded() { m_remoteEnded = true; }

  GroupCallInvite& invite() { return m_invite; }
  const GroupCallInvite& invite() const { return m_invite; }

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
  GroupCallTransport* transport() const { return m_transport; }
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
  QCoro::Task<> toggleCamera() override;
  // The call's kind follows: a camera that opened makes it a video call.
  void ensureLocalStream(bool video) override;

  // What the screens read.
  const CallMediaState& media() const override { return m_media; }
  void setMediaState(CallMediaState media) override;
  void refreshMedia() override;
  std::optional<CallMediaStream> pipScreenStream() const;
  std::optional<CallMediaStream> pipCameraStream() const;
  const std::optional<CallQualityStats>& qualityStats() const override { return m_quality; }
  void setQualityStats(std::optional<CallQualityStats> stats) override;
  QHash<QString, MultiCamState>& peerCameras() override { return m_roster.multiCam(); }
  const QHash<QString, MultiCamState>& peerCameras() const override { return m_roster.multiCam(); }

  CallScreenShare& screenShare() const override { return *m_screenShare; }
  CallExtraCameras& cameras() const override { return *m_cameras; }
  CallStatsPoller& stats() const override { return *m_stats; }
  CallLocalMedia& localMedia() const override { return *m_localMedia; }
  CallAudioRoute& audio() const override { return *m_audio; }
  CallRemoteControl& remoteControl() const override { return *m_remoteControl; }
  // To each person of the call but the assistant, best effort.
  QCoro::Task<> broadcast(QJsonObject payload) override;

private:
  class MediaOwner;
  void disposeTransport();
  void notify();
  QObject& lifetime() override { return *this; }
  void sendMicrophone() override;
  void sendOutputMuted(bool muted) override;
  bool sendSwitchedCamera(WebRtcCaptureTrack* replacement) override;
  void notifyChanged() override { notify(); }

  CallManager& m_manager;
  CallDelegate& m_delegate;
  bool m_video = false;
  bool m_remoteEnded = false;
  std::optional<QString> m_outgoingCallId;
  std::optional<QString> m_incomingCallId;
  GroupCallInvite m_invite;

  QString m_roomId;
  QVariantMap m_roomInfo;
  bool m_startedRoom = false;
  GroupCallTransport* m_transport = nullptr;
  // The call's own mesh (m_transport points to it); none over the setters' transport.
  std::unique_ptr<GroupCallMesh> m_mesh;
  GroupCallRoster m_roster;
  AcceptLatch m_acceptLatch;
  CallMediaState m_media;
  std::optional<CallQualityStats> m_quality;

  // Last: they reach into the members above.
  std::unique_ptr<CallAudioRoute> m_audio;
  std::unique_ptr<CallRemoteControl> m_remoteControl;
  std::unique_ptr<MediaOwner> m_owner;
  std::unique_ptr<CallLocalMedia> m_localMedia;
  std::unique_ptr<CallStatsPoller> m_stats;
  std::unique_ptr<CallProgress> m_progress;
  std::unique_ptr<CallScreenShare> m_screenShare;
  std::unique_ptr<CallExtraCameras> m_cameras;
};
