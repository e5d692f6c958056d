#pragma once

// The call's own microphone and camera: opening them for the call, and their
// controls (mute, camera, switching cameras, voice isolation, tones, the
// output and its route).
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_signalling.h"

class CallMedia : public CallSignalling {
public:
  using CallSignalling::CallSignalling;

  bool micMuted() const { return m_micMuted; }
  bool cameraOff() const { return m_cameraOff; }
  bool voiceIsolation() const { return m_voiceIsolation; }
  bool onHold() const { return m_onHold; }
  // The camera and microphone a call opens ("width" 320-640-1280, "height"
  // 240-480-720; echo cancellation and noise suppression asked on).
  static QVariantMap cameraConstraints();
  static QVariantMap mediaConstraints(bool video);
  // Opens the call's microphone (and camera) unless the stream it has fits:
  // a stream kept keeps a muted microphone muted. The call flows open it
  // through this, and so do the group transports that share it.
  QCoro::Task<> ensureLocalStream(bool video);
  // The microphone: muting detaches it from the call, so nothing is sent.
  void toggleMute();
  // Off releases the camera; on opens it again and renegotiates. During a
  // screen share only the share stops.
  QCoro::Task<> toggleCamera();
  // The provider's next camera takes the current one's place.
  QCoro::Task<> switchCamera();
  // Noise suppression, echo cancellation and gain control, all on or off.
  QCoro::Task<bool> setVoiceIsolation(bool on);
  bool canSendDtmf() const;
  // Only 0-9, A-D, "*", "#" and "," (a pause): anything else, an empty text
  // or a call without a voice sender gives false and plays nothing.
  QCoro::Task<bool> sendDtmf(QString tones);
  static bool isDtmfText(const QString& tones);
  // Silences every remote voice (and the ringback); the new state.
  bool toggleOutputMute();
  QCoro::Task<> setAudioRoute(AudioRoute route);
  QCoro::Task<> toggleSpeaker();
  // The route the system switched to by itself; none on this platform.
  ValueNotifier<std::optional<AudioRoute>>& audioRoute() { return m_audioRoute; }

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  std::unique_ptr<LocalStream> captureLocalStream(bool video);
  void replaceLocalStream(std::unique_ptr<LocalStream> stream, bool video);
  void publishLocalMedia();
  void safeReplaceTrack(const QString& senderId, WebRtcCaptureTrack* track);
  void stopLocalStream();
};
