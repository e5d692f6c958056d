#pragma once

// The live viewers of the camera cards and of the enlarged view: a network
// camera's stream (or, failing that, its frames from the device hub), a
// webcam of this computer with the faces found on it, and a webcam of
// another computer streamed by its host. Each paints itself; `shownText`
// says which message, if any, it shows instead of a picture.

#include "core/services/cameras/camera_item.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/vision/vision_results.h"
#include "features/cameras/presentation/controller/local_camera_feed.h"
#include "features/cameras/presentation/controller/remote_camera_tile_state.h"
#include "platform/media/network_video_player.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HalvixSpinner;
class HalvixButton;
class WhileShown;
class QPushButton;

namespace CameraFaceBoxes {
// The boxes of `faces` over an area of `area`: each face's fractions times
// the whole area, green for a match and red otherwise, with its label above.
void paint(QPainter& painter, const QSizeF& area, const QList<FaceDetectionResult>& faces, const QWidget* context);
}  // namespace CameraFaceBoxes

// A network camera: its cloud stream in a player, else the frames.
class InlineCameraViewer : public QWidget {
  Q_OBJECT
public:
  using OnUnavailable = std::function<void(const QString& cameraId, bool hard)>;
  InlineCameraViewer(QString cameraId, OnUnavailable onUnavailable, FrameNotifier* frames, QWidget* parent = nullptr);
  ~InlineCameraViewer() override;

  bool isLoading() const { return m_loading; }
  bool usesFrames() const { return m_useFrames; }
  NetworkVideoPlayer* player() const { return m_player.get(); }
  QString shownText() const;
  QImage shownImage() const { return m_image; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QCoro::Task<> loadOnce();
  void setOnScreen(bool shown);
  void fallBackToFrames();
  void takeFrame();

  QString m_cameraId;
  OnUnavailable m_onUnavailable;
  QPointer<FrameNotifier> m_frames;
  bool m_loading = true;
  bool m_useFrames = false;
  bool m_invalidFrame = false;
  std::unique_ptr<NetworkVideoPlayer> m_player;
  QImage m_image;
  HalvixSpinner* m_spinner = nullptr;
  WhileShown* m_onScreen = nullptr;
  bool m_started = false;
  bool m_resting = false;
  // A load begun before the viewer went off screen drops what it opened.
  quint64 m_loadGeneration = 0;
};

// A webcam of this computer; `standalone` is the enlarged view's form
// (covering its area, no badges).
class LocalCameraViewer : public QWidget {
  Q_OBJECT
public:
  LocalCameraViewer(CameraItem camera, LocalCameraFeed* feed, std::optional<QList<FaceDetectionResult>> faces,
                    bool faceRecognitionOn, bool standalone = false, QWidget* parent = nullptr);
  ~LocalCameraViewer() override;

  void setFeed(LocalCameraFeed* feed);
  // The picture to show now (the feed's frames come this way), scaled at
  // once to the size it is shown at.
  void showFrame(const QImage& frame);
  void setFaces(std::optional<QList<FaceDetectionResult>> faces, bool on);
  QString shownText() const;
  // Blue for a FaceTime camera, green for any other.
  static QColor frameColour(const CameraItem& camera);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // The feed while it lives: its renderer goes with it.
  LocalCameraFeed* liveFeed() const { return m_feedRenderer ? m_feed : nullptr; }
  // Where a frame of `frame`'s size is drawn: fitted in the tile, or
  // covering the enlarged view (the part inside it).
  QRect pictureRect(const QSize& frame) const;

  CameraItem m_camera;
  LocalCameraFeed* m_feed = nullptr;
  QPointer<VideoRenderer> m_feedRenderer;
  std::optional<QList<FaceDetectionResult>> m_faces;
  bool m_faceOn = false;
  bool m_standalone = false;
  // The last frame as shown (scaled to pictureRect) and its own size.
  QImage m_frame;
  QSize m_frameSize;
  QMetaObject::Connection m_frameWatch;
  HalvixSpinner* m_spinner = nullptr;
  WhileShown* m_onScreen = nullptr;
};

// A webcam of another computer of the account.
class RemoteLocalCameraViewer : public QWidget {
  Q_OBJECT
public:
  RemoteLocalCameraViewer(CameraItem camera, std::unique_ptr<RemoteCameraLink> link,
                          RemoteCameraTileState::RendererSetup setup = {}, QWidget* parent = nullptr);
  RemoteCameraTileState& state() { return *m_state; }
  QString shownText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void render();
  CameraItem m_camera;
  RemoteCameraTileState* m_state = nullptr;
  // The last frame as shown (scaled to its place in the tile) and its own size.
  QImage m_frame;
  QSize m_frameSize;
  QPointer<VideoRenderer> m_watched;
  QMetaObject::Connection m_frameWatch;
  HalvixSpinner* m_spinner = nullptr;
  HalvixButton* m_retry = nullptr;
  QPushButton* m_videoToggle = nullptr;
  QPushButton* m_audioToggle = nullptr;
  WhileShown* m_onScreen = nullptr;
};
