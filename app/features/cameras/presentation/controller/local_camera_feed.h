#pragma once

// One webcam of this computer opened for the cameras screen: its capture
// and the pipeline that turns it into frames for the tile.

#include "platform/media/video_pipeline.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QString>

#include <memory>

class LocalCameraFeed {
public:
  explicit LocalCameraFeed(std::unique_ptr<WebRtcCaptureTrack> track);
  ~LocalCameraFeed();
  // False, with `error`, when the capture cannot be played.
  bool start(QString* error);
  // Stops the capture and the pipeline; the renderer stays, showing nothing new.
  void release();
  bool hasStream() const { return m_track && !m_track->stopped() && m_pipeline.isPlaying(); }
  VideoRenderer* renderer() { return &m_pipeline.renderer(); }
  WebRtcCaptureTrack* track() const { return m_track.get(); }

private:
  std::unique_ptr<WebRtcCaptureTrack> m_track;
  VideoPipeline m_pipeline;
};
