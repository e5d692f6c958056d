#pragma once

// One user's still frames of a webcam's shared capture
// (CaptureDeviceProvider::openCameraStills): a few frames a second reach
// the UI thread, and the latest is kept. The branch leaves the capture when
// it goes; the last one to go closes the webcam.

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class VideoRenderer;

class CameraStillBranch : public QObject {
  Q_OBJECT
public:
  ~CameraStillBranch() override;

  QString deviceId() const { return m_deviceId; }
  QString label() const { return m_label; }
  // Null before the first frame.
  QImage latestFrame() const { return m_latest; }
  std::uint64_t framesReceived() const { return m_frames; }

signals:
  void frame(const QImage& image);

private:
  friend class CaptureDeviceProvider;
  CameraStillBranch(QString deviceId, QString label, std::shared_ptr<void> branch, VideoRenderer* renderer);

  QString m_deviceId;
  QString m_label;
  std::shared_ptr<void> m_branch;
  VideoRenderer* m_renderer = nullptr;
  QImage m_latest;
  std::uint64_t m_frames = 0;
};
