#pragma once

// The one-to-one peer connection: making it, its events, and the guards on
// a connection that does not come up or drops.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_streams.h"

class CallConnection : public CallStreams {
public:
  using CallStreams::CallStreams;

  static constexpr Millis connectionTimeout{60000};
  static constexpr Millis guardWhileDisconnected{60000};
  static constexpr Millis guardWhileFailed{20000};

  // Whether a remote stream that just arrived carries the peer's screen.
  static bool incomingStreamIsScreen(bool hasScreenStream, const QString& announcedScreenId, bool cameraHasVideo,
                                     const QString& cameraStreamId, bool newHasVideo, const QString& newStreamId);
  bool hasConnectionTimeout() const { return m_connectionTimer.isActive(); }
  bool hasDisconnectGuard() const { return m_disconnectGuard.isActive(); }
  // The one-to-one connection; null without a call.
  WebRtcPeerConnection* peerConnection() const { return m_pc.get(); }
  // The video ladder and the link grade, which run while the call is in
  // progress (call_stats_poller.h).
  CallStatsPoller& statsPoller() const { return *m_stats; }

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  QCoro::Task<> createPeerConnection();
  void onLocalCandidate(const WebRtcIceCandidate& candidate);
  void onRemoteTrack(const WebRtcRemoteTrack& track);
  void onIceConnectionState(const QString& state);
  void onConnectionState(const QString& state);
  void onSignalingState(const QString& state);
  void onMediaConnected();
  void onMediaDropped(Millis guard);
  void onMediaClosed();
  void endFromMediaHandler();
  void scheduleConnectionTimeout();
  void scheduleDisconnectGuard(Millis timeout);
  void handleInboundIce(const QString& from, const QJsonObject& payload);
  void applyEarlyCandidates();
  void disposePeer();
  // `keepShare`: a running screen share goes on (into a room).
  void closePeerConnection(bool keepShare = false);
  // What the statistics passes read of the call.
  CallStatsSources statsSources();
  // The one-to-one connection alone goes; the local stream stays (a call moving into a room).
  void disposePeerConnectionOnly();
};
