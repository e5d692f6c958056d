#pragma once

// The media transport of a group call room: the mesh, one peer connection
// to every other participant (group_call_session.h), or an SFU, which
// forwards everyone's media (sfu_group_call_session.h). The call manager
// creates one per room, hands it the roster and the room's signals, and the
// screens read each participant's streams through it.
//
// Only the two stream lookups are required of a transport; the rest answer
// "nothing" unless a transport does more, so a screen's stand-in stays small.

#include "features/calls/services/call_media_state.h"

#include <QList>
#include <QVariantMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class WebRtcCaptureTrack;
struct WebRtcIceCandidate;
struct WebRtcSessionDescription;

enum class GroupCallTransportKind { mesh, sfu };

// What the screens see of one remote participant.
class GroupCallPeerView {
public:
  virtual ~GroupCallPeerView() = default;
  virtual std::optional<CallMediaStream> stream() const = 0;
  virtual bool connected() const = 0;
};

class GroupCallTransport {
public:
  virtual ~GroupCallTransport() = default;

  virtual std::optional<CallMediaStream> remoteStreamFor(const QString& userId) const = 0;
  virtual std::optional<CallMediaStream> remoteScreenStreamFor(const QString& userId) const = 0;

  virtual GroupCallTransportKind kind() const { return GroupCallTransportKind::mesh; }
  // True: the call manager's own local stream is sent; false: the transport
  // captures and encodes its own media.
  virtual bool usesSharedLocalStream() const { return true; }
  virtual QString localUserId() const { return {}; }
  // The media a transport captured itself; none for the mesh.
  virtual std::optional<CallMediaStream> localStream() const { return std::nullopt; }

  // The remote participants, in the order they came.
  virtual QList<QPair<QString, const GroupCallPeerView*>> peers() const { return {}; }
  QStringList peerIds() const;
  // The peers and this side.
  int participantCount() const { return int(peers().size()) + 1; }
  bool isEmpty() const { return peers().isEmpty(); }
  bool hasPeer(const QString& userId) const { return peerIds().contains(userId); }

  virtual QCoro::Task<std::optional<CallMediaStream>> prepareLocalCapture(bool video);
  virtual QCoro::Task<> connect(bool video);
  virtual QCoro::Task<> syncRoster(QStringList roster);
  virtual QCoro::Task<> addParticipant(QString userId);
  virtual void removeParticipant(const QString& userId);
  virtual QCoro::Task<> handleInboundOffer(QString fromUserId, WebRtcSessionDescription offer);
  virtual QCoro::Task<> handleInboundAnswer(QString fromUserId, WebRtcSessionDescription answer);
  virtual QCoro::Task<> handleInboundIce(QString fromUserId, WebRtcIceCandidate candidate);

  // Screen and extra camera tracks go out under `streamId` (their msid).
  virtual QCoro::Task<> addScreenTrack(WebRtcCaptureTrack* track, QString streamId);
  virtual void replaceScreenTrack(WebRtcCaptureTrack* track, const QString& oldTrackId);
  virtual QCoro::Task<> removeScreenTrack(QString trackId);
  virtual void markPeerScreenStreamId(const QString& userId, const std::optional<QString>& streamId);
  virtual QCoro::Task<> addExtraLocalTrack(WebRtcCaptureTrack* track, QString streamId);
  virtual QCoro::Task<> removeExtraLocalTracks();

  virtual void setLocalCameraEnabled(bool enabled);
  virtual QCoro::Task<> switchLocalCamera();
  virtual void dispose() {}
};

// The transport a room's information names under "mediaTransport": "sfu"
// (in any case, blanks around it) or, for anything else or nothing, the mesh.
GroupCallTransportKind transportFromRoomInfo(const QVariantMap& roomInfo);
// The room's information with "mediaTransport" set to "mesh", as every room
// this side makes is.
QVariantMap stampTransport(QVariantMap roomInfo);
// A room's information from the hub: a map (or an object) with text keys;
// anything else is empty.
QVariantMap coerceRoomInfo(const QVariant& value);
// The transport a room joined from an invite gets: what its information
// names, except that this build joins every room over the mesh.
GroupCallTransportKind transportForExistingRoom(const QVariantMap& roomInfo);
// "video", else "isVideo", else "callType" of the room information.
bool roomInfoIsVideo(const QVariantMap& roomInfo);
