#pragma once

// A group call's own transport: a mesh of peer connections, one to each
// participant of its room (GroupCallSession), whose edges get the call's
// microphone, cameras and screen as they are made and follow the controls;
// a newcomer learns what this side shares and sends. It goes with its call.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class GroupCall;
class GroupCallTransport;
class VideoRenderer;
class WebRtcPeerConnection;

class GroupCallMesh : public QObject {
public:
  GroupCallMesh(GroupCall& call, const QString& roomId, const QString& localUserId);
  ~GroupCallMesh() override;

  GroupCallTransport& transport() const { return *m_session; }
  // The edges' senders follow the microphone and the camera.
  void applyToSenders();
  // The call's remote voices muted or heard, as its audio route says, on every edge.
  void applyOutputMuted();
  // The engine's renderer of a track on any edge of a mesh; null for none
  // (or for a transport that is not a mesh).
  static VideoRenderer* remoteVideo(const GroupCallTransport* transport, const QString& trackId);
  static VideoRenderer* localVideo(const GroupCallTransport* transport, const QString& trackId);

private:
  QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> newPeerConnection();
  QCoro::Task<bool> ensureLocalMedia();
  bool publishTo(WebRtcPeerConnection* connection);
  void onPeersChanged();

  GroupCall& m_call;
  std::unique_ptr<GroupCallTransport> m_session;
};
