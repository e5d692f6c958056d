#pragma once

// The camera as video notes use it: the cameras there are, and for one of
// them a live preview and a recording with sound into a file. GStreamer's
// device monitor lists the cameras; Linux reports no lens direction, so each
// is `unknown`. Tests use GStreamer's test sources, or a fake.

#include "core/runtime/value_notifier.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

enum class CameraLens { front, back, external, unknown };

struct CameraDescription {
  QString id;
  QString name;
  CameraLens lens = CameraLens::unknown;
};

// The medium preset: 640 × 480.
enum class CameraPreset { medium };

// One open camera. Every call is made on the UI thread; the preview frames
// arrive there too.
class CameraController {
public:
  virtual ~CameraController() = default;
  // Opens the camera and starts the preview. Throws on failure.
  virtual QCoro::Task<> initialize() = 0;
  virtual bool isInitialized() const = 0;
  // The size of the preview frames; empty until the camera reports it.
  virtual QSize previewSize() const = 0;
  // The latest preview frame.
  virtual ValueNotifier<QImage>& preview() = 0;
  // Records picture and sound into `path` (which exists, empty). Throws on failure.
  virtual QCoro::Task<> startVideoRecording(QString path) = 0;
  // Finishes the file; the path written. Throws on failure.
  virtual QCoro::Task<QString> stopVideoRecording() = 0;
  virtual QCoro::Task<> release() = 0;
};

class CameraFacility {
public:
  virtual ~CameraFacility() = default;
  virtual QCoro::Task<QList<CameraDescription>> cameras() = 0;
  virtual std::unique_ptr<CameraController> open(const CameraDescription& camera, CameraPreset preset, bool withAudio) = 0;
};

// GStreamer: the cameras of the device monitor ("Video/Source") and the
// default microphone; or, when given, launch lines of a video and an audio
// source (e.g. "videotestsrc is-live=true"), which then count as one camera.
std::unique_ptr<CameraFacility> createGstreamerCameraFacility(QString videoSource = {}, QString audioSource = {});
