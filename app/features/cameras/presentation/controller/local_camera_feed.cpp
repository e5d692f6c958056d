#include "features/cameras/presentation/controller/local_camera_feed.h"

#include <utility>

LocalCameraFeed::LocalCameraFeed(std::unique_ptr<WebRtcCaptureTrack> track) : m_track(std::move(track)) {}

LocalCameraFeed::~LocalCameraFeed() { release(); }

bool LocalCameraFeed::start(QString* error) {
  if (!m_track) {
    if (error) *error = QStringLiteral("no capture");
    return false;
  }
  return m_pipeline.startSource(m_track->sourceDescription(), error);
}

void LocalCameraFeed::release() {
  m_pipeline.stop();
  if (m_track) m_track->stop();
}
