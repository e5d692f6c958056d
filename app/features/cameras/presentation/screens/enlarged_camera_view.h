#pragma once

// One camera on a page of its own: its viewer in a box the user sizes by
// dragging the corner handle or with three presets, the camera's summary
// below, and a delete action. The box never shows less than 320 x 240 nor
// more than 95 % x 85 % of the screen; where those bounds cross, the
// lower one wins.

#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/cameras/watch_sync_service.h"
#include "features/cameras/presentation/controller/local_camera_feed.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"

#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class LocalCameraViewer;

struct EnlargedCameraOptions {
  CameraItem camera;
  InlineCameraViewer::OnUnavailable onUnavailable;
  LocalCameraFeed* feed = nullptr;  // a webcam's capture when the view opened
  FrameNotifier* frames = nullptr;
  bool faceRecognitionOn = false;
  ValueNotifier<BackgroundFaceDetectionService::Detections>* faceResults = nullptr;
  std::function<void(const CameraItem&)> onDelete;
  // The panel of the faces watched on a webcam, by camera key (its local
  // device id, else its id); none without watched labels.
  std::function<QWidget*(const QString& cameraKey)> referenceFaces;
};

class EnlargedCameraView : public QWidget {
  Q_OBJECT
public:
  static constexpr QSize minimumBox{320, 240};
  explicit EnlargedCameraView(EnlargedCameraOptions options, QWidget* parent = nullptr);

  QSizeF storedSize() const { return m_size; }
  QSize boxSize() const;
  void setStoredSize(QSizeF size);
  // The drag of the corner handle by `delta`.
  void dragBy(QPointF delta);
  // The box for a stored size on a screen of `screen`.
  static QSize clampBox(QSizeF stored, QSize screen);
  // "label: value", "—" for an absent or empty value.
  static QString infoText(const QString& label, const std::optional<QString>& value);
  QWidget* viewer() const { return m_viewer; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  static constexpr int columnMargin = 16;
  QSize screenSize() const;
  void relayBox();
  void refreshFaces();

  EnlargedCameraOptions m_options;
  QSizeF m_size{800, 600};
  QScrollArea* m_scroll = nullptr;
  QWidget* m_box = nullptr;
  QWidget* m_viewer = nullptr;
  QWidget* m_handle = nullptr;
  QLabel* m_sizeText = nullptr;
  QPointF m_dragFrom;
  bool m_dragging = false;
};
