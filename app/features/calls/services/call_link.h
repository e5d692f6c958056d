#pragma once

// The one-to-one call's peer connection: made with the account's ICE
// servers, with the senders of the call's microphone and camera, the
// candidates both ways (those that come before their description wait for
// it), the peer's streams (its camera, and its screen told apart by the id
// it announces), and what the connection reports: connected puts the call
// in call, a path that drops gets its restarts and the media guard, closed
// ends it. The guard starts with the first drop and is not pushed later by
// the drops that follow (a disconnected path that then fails): a peer that
// is gone ends the call 15 s after "Reconnecting…". A call that does not
// connect within 60 s ends with "No answer". It closes when the call ends
// or moves into a room.

#include "core/runtime/clock.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_values.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Call;
class CallLocalMedia;
class VideoRenderer;
class WebRtcCaptureTrack;
class WebRtcPeerConnection;
struct CallStatsSources;
struct WebRtcIceCandidate;
struct WebRtcRemoteTrack;

class CallLink : public QObject {
public:
  static constexpr Millis connectionTimeout{60000};
  static constexpr Millis reconnectGuard{15000};

  explicit CallLink(Call& call);
  ~CallLink() override;

  // A new connection in place of any before it.
  QCoro::Task<> open();
  // The connection goes, its senders and the peer's streams with it.
  void close();
  WebRtcPeerConnection* connection() const { return m_pc.get(); }
  // ICE connected or completed, or the connection connected.
  bool isConnected() const;
  void scheduleConnectionTimeout();
  bool hasConnectionTimeout() const { return m_connectionTimer.isActive(); }
  bool hasDisconnectGuard() const { return m_disconnectGuard.isActive(); }
  // The path dropped and has not come back: nothing new is sent into it.
  // The path is down (the guard runs), or the far side's media stalled.
  bool isReconnecting() const { return hasDisconnectGuard() || m_inboundStalled; }

  // The call's microphone and camera on their senders (added the first
  // time, replaced after).
  void publish(CallLocalMedia& media);
  const QString& audioSender() const { return m_audioSender; }
  const QString& videoSender() const { return m_videoSender; }
  // On the sender; a refusal keeps what it had.
  void replaceOnSender(const QString& senderId, WebRtcCaptureTrack* track);
  // The camera's sender gets `track`, added when there is none yet; throws
  // when the connection refuses it.
  void sendCamera(WebRtcCaptureTrack* track, const QString& streamId);

  // A candidate the peer sent; those that come before the description they
  // belong to wait for it.
  void addRemoteCandidate(const QString& from, const QJsonObject& payload);
  void applyEarlyCandidates();

  // The peer's camera and screen streams; none while they have not come.
  std::optional<CallMediaStream> remoteStream() const { return streamById(m_remoteStreamId); }
  std::optional<CallMediaStream> remoteScreenStream() const { return streamById(m_remoteScreenStreamId); }
  // The peer says it shares (or stops sharing) the stream `streamId`.
  void peerSharesScreen(bool sharing, const QString& streamId);
  // Whether a remote stream that just arrived carries the peer's screen.
  static bool incomingStreamIsScreen(bool hasScreenStream, const QString& announcedScreenId, bool cameraHasVideo,
                                     const QString& cameraStreamId, bool newHasVideo, const QString& newStreamId);
  VideoRenderer* remoteVideo(const QString& trackId) const;
  VideoRenderer* localVideo(const QString& trackId) const;
  void setRemoteAudioMuted(bool muted);
  // What the statistics passes read of the call.
  CallStatsSources statsSources();

private:
  std::optional<CallMediaStream> streamById(const QString& streamId) const;
  void onLocalCandidate(const WebRtcIceCandidate& candidate);
  void onRemoteTrack(const WebRtcRemoteTrack& track);
  void onIceConnectionState(const QString& state);
  void onConnectionState(const QString& state);
  void onSignalingState(const QString& state);
  void onConnected();
  void onDropped();
  void onInboundStalled(bool stalled);
  void onIceFailed();
  void onClosed();
  void startDisconnectGuard();
  // The call ends from one of the connection's own events.
  void endCall(bool graceful, const QString& status = CallText::callEnded);
  bool peerLeftTheLan() const;
  void release();

  Call& m_call;
  std::unique_ptr<WebRtcPeerConnection> m_pc;
  QString m_audioSender;
  QString m_videoSender;
  QString m_remoteStreamId;        // the stream taken as the peer's camera
  QString m_remoteScreenStreamId;  // the one taken as its screen
  QString m_announcedScreenStreamId;
  ClockTimer m_connectionTimer;
  bool m_inboundStalled = false;
  ClockTimer m_disconnectGuard;
};
