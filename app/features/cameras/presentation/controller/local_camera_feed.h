#pragma once

// One webcam of this computer opened for the cameras screen: its capture
// and the pipeline that turns it into frames for the tile.
//
// The viewers that show it say when they come on and off screen. Once one
// has, the capture stays open only while at least one of them is on
// screen: a page left behind lets the webcam go, and takes it again
// (through `reopen`) when it shows. The renderer stays the same across.

#include "platform/media/video_pipeline.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class LocalCameraFeed {
public:
  // A fresh capture of the same webcam; null when it cannot be opened.
  using Reopen = std::function<std::unique_ptr<WebRtcCaptureTrack>()>;

  // Without `reopen` the feed never lets its webcam go before release().
  explicit LocalCameraFeed(std::unique_ptr<WebRtcCaptureTrack> track, Reopen reopen = {});
  ~LocalCameraFeed();
  // False, with `error`, when the capture cannot be played.
  bool start(QString* error);
  // Stops the capture and the pipeline; the renderer stays, showing nothing new.
  void release();
  bool hasStream() const { return m_track && !m_track->stopped() && m_pipeline.isPlaying(); }
  VideoRenderer* renderer() { return &m_pipeline.renderer(); }
  WebRtcCaptureTrack* track() const { return m_track.get(); }

  // `viewer` came on screen or left it.
  void setShownBy(const QObject* viewer, bool shown);
  // Let go for lack of a viewer on screen; opened again when one shows.
  bool isResting() const { return m_resting; }

private:
  void follow();

  std::unique_ptr<WebRtcCaptureTrack> m_track;
  Reopen m_reopen;
  VideoPipeline m_pipeline;
  QSet<const QObject*> m_shownBy;
  bool m_viewed = false;
  bool m_resting = false;
};
