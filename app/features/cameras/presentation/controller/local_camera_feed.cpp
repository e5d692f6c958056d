/*
 * Ties one webcam's capture to the viewers that show it: setShownBy() keeps the set of viewers on
 * screen, and follow() turns it into release() or a new start(). Both work on the same m_pipeline,
 * which outlives the captures it plays.
 */
#include "features/cameras/presentation/controller/local_camera_feed.h"

#include <QDebug>

#include <utility>

LocalCameraFeed::LocalCameraFeed(std::unique_ptr<WebRtcCaptureTrack> track, Reopen reopen)
    : m_track(std::move(track)), m_reopen(std::move(reopen)) {}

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

void LocalCameraFeed::setShownBy(const QObject* viewer, bool shown) {
  if (!viewer) return;
  if (shown) {
    m_viewed = true;
    m_shownBy.insert(viewer);
  } else {
    m_shownBy.remove(viewer);
  }
  follow();
}

void LocalCameraFeed::follow() {
  // Before the first viewer shows, an empty set does not mean the page was left, so the capture
  // stays as it is.
  if (!m_reopen || !m_viewed) return;
  const bool wanted = !m_shownBy.isEmpty();
  if (!wanted && !m_resting) {
    release();
    m_track.reset();
    m_resting = true;
    return;
  }
  if (wanted && m_resting) {
    m_resting = false;
    m_track = m_reopen();
    QString error;
    if (!start(&error)) {
      qDebug().noquote() << "[Cameras] webcam did not open again:" << error;
      release();
    }
  }
}
