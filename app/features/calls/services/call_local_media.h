#pragma once

// The user's own media in one call: the microphone and camera opened for it
// (one stream, whose id the senders carry as their msid) and the states the
// controls set. A call keeps it from its start to its end; a one-to-one call
// that moves into a room hands it to the room, muted microphone and camera
// state with it. Every track stops with it.

#include "features/calls/services/call_media_state.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class CallManagerHost;
class WebRtcCaptureTrack;

// A call's media could not be opened (no microphone, a camera that failed).
class CallMediaError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CallLocalMedia {
public:
  struct Track {
    std::unique_ptr<WebRtcCaptureTrack> track;
    QString deviceId;
  };
  struct Stream {
    QString id;
    std::vector<Track> audio;
    std::vector<Track> video;
    WebRtcCaptureTrack* firstAudio() const { return audio.empty() ? nullptr : audio.front().track.get(); }
    WebRtcCaptureTrack* firstVideo() const { return video.empty() ? nullptr : video.front().track.get(); }
  };

  // A call's camera: 640x480 at 30 fps, within 320x240 and 1280x720.
  static QVariantMap cameraConstraints();
  // Echo cancellation and noise suppression asked on; the camera's above for video.
  static QVariantMap mediaConstraints(bool video);

  explicit CallLocalMedia(CallManagerHost& host);
  ~CallLocalMedia();
  CallLocalMedia(const CallLocalMedia&) = delete;
  CallLocalMedia& operator=(const CallLocalMedia&) = delete;

  // Null until the microphone (or a camera) was opened.
  Stream* stream() const { return m_stream.get(); }
  bool hasCamera() const { return m_stream && !m_stream->video.empty(); }
  // Opens the microphone (and camera) unless the stream open fits, which
  // keeps a muted microphone muted. A camera that cannot be opened leaves a
  // voice stream with the camera off. The stream's video afterwards; throws
  // CallMediaError without a microphone.
  bool ensure(bool video);
  // Every track stops and the stream goes.
  void stop();

  bool micMuted() const { return m_micMuted; }
  // The microphone's tracks follow.
  void setMicMuted(bool muted);
  bool cameraOff() const { return m_cameraOff; }
  void setCameraOff(bool off) { m_cameraOff = off; }

  // The preferred camera opened into the stream (made for it when there is
  // none); null when none opens.
  WebRtcCaptureTrack* addCamera();
  // Off releases the cameras: their tracks leave the stream and stop.
  void dropCameras();
  // The next camera of the provider in place of the main one; the old one
  // stops unless `replace` refuses the new one (it is undone then). False
  // when there is no other camera.
  bool switchCamera(const std::function<bool(WebRtcCaptureTrack*)>& replace);
  // A camera of `deviceId` at `size` and `fps` added to the stream (an extra
  // camera); null when it cannot be opened.
  WebRtcCaptureTrack* addExtraCamera(const QString& deviceId, QSize size, int fps);
  // The camera track `trackId` leaves the stream and stops.
  void dropCamera(const QString& trackId);
  void setVoiceProcessing(bool on);
  // The stream as the screens read it; none without one.
  std::optional<CallMediaStream> snapshot() const;

private:
  std::unique_ptr<Stream> capture(bool video);
  void replace(std::unique_ptr<Stream> stream, bool video);
  QString pickCamera() const;
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& deviceId);
  // The next camera after the main one's, opened; null without another.

  CallManagerHost& m_host;
  std::unique_ptr<Stream> m_stream;
  bool m_micMuted = false;
  bool m_cameraOff = false;
};
