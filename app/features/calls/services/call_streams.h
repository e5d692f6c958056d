#pragma once

// What the call screens show of the call's media: its streams and flags,
// the video tracks of each side, the streams of the floating picture, the
// peers' announced cameras.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_media.h"

class CallStreams : public CallMedia {
public:
  using CallMedia::CallMedia;

  // The call's streams and camera and share flags; empty without a call.
  const CallMediaState& media() const { return m_media; }
  const std::optional<CallMediaStream>& localStream() const { return m_media.localStream; }
  const std::optional<CallMediaStream>& remoteStream() const { return m_media.remoteStream; }
  const std::optional<CallMediaStream>& screenShareStream() const { return m_media.screenShareStream; }
  const std::optional<CallMediaStream>& remoteScreenStream() const { return m_media.remoteScreenStream; }
  bool localVideoOff() const { return m_media.localVideoOff; }
  bool remoteVideoPaused() const { return m_media.remoteVideoPaused; }
  bool isScreenSharing() const { return m_media.isScreenSharing; }
  bool remoteScreenSharing() const { return m_media.remoteScreenSharing; }
  // Set by tests (and screens' stand-ins) in place of the call flows; each
  // notifies. A transport set here is not the manager's own: it is never
  // disposed by it.
  void setMediaState(CallMediaState media);
  // The frames of one of the peer's video tracks; null for none.
  VideoRenderer* remoteVideoRenderer(const QString& trackId) const;
  // The frames of one of the user's own cameras as the call sends it; null
  // while no connection carries it.
  VideoRenderer* localVideoRenderer(const QString& trackId) const;
  // The enabled video tracks of the local stream, and of the peer (none) or
  // of a group participant.
  QList<CallMediaTrack> localVideoTracks() const;
  QList<CallMediaTrack> remoteVideoTracksFor(const std::optional<QString>& participantId) const;
  // The streams the floating picture shows.
  std::optional<CallMediaStream> pipRemoteBigStream() const;
  std::optional<CallMediaStream> pipRemoteCameraStream() const;
  std::optional<CallMediaStream> pipRemoteScreenStream() const;
  // The local video is the large view (the console's swap).
  ValueNotifier<bool>& selfViewMain() { return m_selfViewMain; }
  // The peers' announced cameras, by sender.
  const QHash<QString, MultiCamState>& remoteMultiCamStates() const { return m_remoteMultiCam; }
  const QHash<QString, bool>& peerVideoOff() const { return m_peerVideoOff; }
  const QHash<QString, bool>& peerAudioMuted() const { return m_peerAudioMuted; }

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  void refreshMedia();
  std::optional<CallMediaStream> remoteStreamById(const QString& streamId) const;
};
