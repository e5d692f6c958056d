#pragma once

// One page for the three picture tasks, in the mode of its task: object
// detection boxes and counts the objects in a photo, segmentation cuts out
// the object under a tapped point as a tinted mask with its box, and
// image-to-3D turns the photo into a coloured relief mesh to turn and zoom.
// The vision helper does the work with the model chosen for the task.

#include "core/local_ai/model_catalog.h"
#include "core/services/vision/vision_results.h"
#include "features/local_ai/use_cases/vision/vision_photo_view.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <optional>

class HalvixButton;
class HalvixSpinner;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace localai {

class LocalAiScope;
class MeshViewer;

class ObjectDetectionPage : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kPink = 0xFFEF5DA8;

  // `task`: objectDetection, segmentation or imageTo3d.
  explicit ObjectDetectionPage(ModelTask task, QWidget* parent = nullptr);
  ~ObjectDetectionPage() override;

  ModelTask task() const { return m_task; }
  bool isSeg() const { return m_task == ModelTask::segmentation; }
  bool is3d() const { return m_task == ModelTask::imageTo3d; }

  QCoro::Task<> pick(PhotoSource source);
  // Detection, or segmentation at `point` (fractions of the photo).
  QCoro::Task<> run(std::optional<std::array<double, 2>> point = std::nullopt);
  QCoro::Task<> run3d();
  // A tap at `position` in a photo box of `box`: segments again there.
  void onTapImage(QPointF position, QSizeF box);

  const std::optional<QByteArray>& imageBytes() const { return m_imageBytes; }
  double aspectRatio() const { return m_aspectRatio; }
  const QList<ObjectDetectionResult>& objects() const { return m_objects; }
  const std::optional<QByteArray>& maskPng() const { return m_maskPng; }
  const std::optional<SegmentationResult>& segmentResult() const { return m_segmentResult; }
  const std::optional<Mesh3DResult>& mesh() const { return m_mesh; }
  bool isBusy() const { return m_busy; }
  const std::optional<QString>& statusText() const { return m_statusText; }
  const std::optional<QString>& modelName() const { return m_modelName; }
  MeshViewer* meshViewer() const { return m_meshViewer; }

  // The counts by label in the order each label first came, "2 person  ·  1 dog".
  static QString countsText(const QList<ObjectDetectionResult>& objects);
  static void paintObjects(QPainter& painter, QSizeF canvas, const QList<ObjectDetectionResult>& objects);
  static void paintMaskBox(QPainter& painter, QSizeF canvas, const SegmentationResult& result);

private:
  void loadModelName();
  QString titleFor() const;
  QWidget* buildVision();
  QWidget* build3d();
  void render();
  void render3d();
  void showError(const QString& error);

  LocalAiScope* m_scope = nullptr;
  ModelTask m_task;
  std::optional<QByteArray> m_imageBytes;
  QImage m_photo;
  QImage m_overlay;
  double m_aspectRatio = 1;
  QList<ObjectDetectionResult> m_objects;
  std::optional<QByteArray> m_maskPng;
  std::optional<SegmentationResult> m_segmentResult;
  std::optional<Mesh3DResult> m_mesh;
  bool m_busy = false;
  std::optional<QString> m_statusText;
  std::optional<QString> m_modelName;

  QLabel* m_modelLine = nullptr;
  QLabel* m_hint = nullptr;
  VisionPhotoView* m_photoView = nullptr;
  QScrollArea* m_intro = nullptr;
  VisionPhotoView* m_introPhoto = nullptr;
  QVBoxLayout* m_3dArea = nullptr;
  MeshViewer* m_meshViewer = nullptr;
  QLabel* m_meshInfo = nullptr;
  QWidget* m_statusRow = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QLabel* m_status = nullptr;
  HalvixButton* m_pickButton = nullptr;
  HalvixButton* m_cameraButton = nullptr;
};

}  // namespace localai
