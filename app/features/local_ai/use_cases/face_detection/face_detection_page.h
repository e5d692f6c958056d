#pragma once

// The face detection use case: the user picks a photo (or takes one), the
// vision helper finds the faces in it on this computer and recognises the
// enrolled people, and each face gets a labelled box: green for a person
// recognised, amber for anyone else. Nothing is kept after the page closes.

#include "core/services/vision/vision_results.h"
#include "features/local_ai/use_cases/vision/vision_photo_view.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class HalvixButton;
class HalvixSpinner;
class QLabel;

namespace localai {

class LocalAiScope;

class FaceDetectionPage : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kMatchColor = 0xFF22DD66;
  static constexpr QRgb kOtherColor = 0xFFFFAA00;

  explicit FaceDetectionPage(QWidget* parent = nullptr);
  ~FaceDetectionPage() override;

  // The whole flow of one photo from `source`.
  QCoro::Task<> pick(PhotoSource source);

  const std::optional<QByteArray>& imageBytes() const { return m_imageBytes; }
  double aspectRatio() const { return m_aspectRatio; }
  const QList<FaceDetectionResult>& faces() const { return m_faces; }
  bool isBusy() const { return m_busy; }
  const std::optional<QString>& statusText() const { return m_statusText; }

  // A face's label as drawn: its label (or the default one), and for a
  // recognised face a blank and its confidence in whole percent.
  static QString faceLabel(const FaceDetectionResult& face, const QString& defaultLabel);
  static void paintFaces(QPainter& painter, QSizeF canvas, const QList<FaceDetectionResult>& faces,
                         const QString& defaultLabel);

private:
  void render();

  LocalAiScope* m_scope = nullptr;
  std::optional<QByteArray> m_imageBytes;
  QImage m_photo;
  double m_aspectRatio = 1;
  QList<FaceDetectionResult> m_faces;
  bool m_busy = false;
  std::optional<QString> m_statusText;

  QLabel* m_hint = nullptr;
  VisionPhotoView* m_photoView = nullptr;
  QWidget* m_statusRow = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QLabel* m_status = nullptr;
  HalvixButton* m_pickButton = nullptr;
  HalvixButton* m_cameraButton = nullptr;
};

}  // namespace localai
