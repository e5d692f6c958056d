#pragma once

// The app's one way to the vision helper: faces found and recognised,
// objects detected, an object cut out under a point, a 3D mesh built from a
// picture, and the known faces reloaded. A picture wider than 720 pixels is
// first scaled to 720 wide (nearest pixel, its EXIF orientation applied)
// and sent as a JPEG of quality 80, in a background worker; helper commands
// then run one at a time, first come first served. The requests never fail
// towards their callers: a failure is logged and gives the empty result.
// Static members only.

#include "core/local_ai/model_catalog.h"
#include "core/services/vision/vision_results.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class FaceRecognitionService {
public:
  // Whether faces can be recognised here: the helper's interpreter runs
  // (probed once a run; calls made while the probe runs get false) and
  // something can tell faces apart (PythonFaceRecognitionBridge::
  // hasRecognizer). Without either, reloadFaces gives false and
  // detectAndRecognize no faces.
  static QCoro::Task<bool> isAvailable();
  // Available, and the helper starts and answers that it can tell faces
  // apart (it may start now). Never throws.
  static QCoro::Task<bool> helperAnswers();
  static QCoro::Task<QList<FaceDetectionResult>> detectAndRecognize(QByteArray picture,
                                                                    std::optional<QStringList> labels = std::nullopt);
  static QCoro::Task<bool> reloadFaces();
  static QCoro::Task<QList<ObjectDetectionResult>> detectObjects(QByteArray picture);
  // `point`: fractions [x, y] of the picture's width and height.
  static QCoro::Task<std::optional<SegmentationResult>> segment(QByteArray picture,
                                                               std::optional<std::array<double, 2>> point = std::nullopt);
  static QCoro::Task<std::optional<Mesh3DResult>> imageTo3d(QByteArray picture);

  // The picture as it is sent to the helper.
  static QCoro::Task<QByteArray> scaleDown(QByteArray picture);
  // The access token for a gated model whose address is https on a Hugging
  // Face host; none otherwise.
  static QCoro::Task<std::optional<QString>> tokenFor(std::optional<ModelEntry> model);
};

class VisionModelSelection {
public:
  // The catalogue entry the user chose for the task when it takes images
  // and supports the task; the answer is kept until another model is chosen.
  static std::optional<ModelEntry> forTask(ModelTask task);
};
