#pragma once

// Face recognition on this computer's webcams while the cameras screen's
// face button is on: every 500 ms (app clock) the newest frame of each open
// webcam, encoded as JPEG off the UI thread, is recognised among the labels
// watched on that camera; the faces are published for the viewers and the
// recipients who watch a recognised label are alerted. A tick that comes
// during a pass is dropped.
//
// Off: nothing runs. Watching: the loop runs, unless the background
// detector does. Handed over: Background AI was switched on while the
// button was on, so the background detector watches instead; switching it
// off again takes the work back.
//
// An alert's cooldown (per camera and recipient) is taken only once some
// channel delivered it, so a failed alert is tried again at the next pass.

#include "core/runtime/clock.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/vision/vision_results.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class CameraAiConfigState;
class VideoRenderer;

class FaceRecognitionLoop : public QObject {
  Q_OBJECT
public:
  static constexpr Millis interval{500};
  enum class Mode { off, watching, handedOver };

  using Recognizer = std::function<QCoro::Task<QList<FaceDetectionResult>>(QByteArray jpeg, QStringList labels)>;
  using Reload = std::function<QCoro::Task<bool>()>;
  // What the loop reads of its screen and where it puts the faces.
  struct Sources {
    std::function<QList<CameraItem>()> localCameras;
    std::function<QList<CameraItem>()> allCameras;
    // The renderer of a webcam's open stream; null without one.
    std::function<VideoRenderer*(const QString& deviceId)> renderer;
    std::function<void(const QString& deviceId, const QList<FaceDetectionResult>& faces)> publish;
  };

  FaceRecognitionLoop(CameraAiConfigState& config, Sources sources, QObject* parent = nullptr);
  ~FaceRecognitionLoop() override;

  bool isOn() const { return m_on; }
  Mode mode() const;
  // The face button.
  void setOn(bool on);
  // The Background AI switch changed, by the user or a sync.
  void applyBackgroundDetectionEnabled(bool enabled);

  // Defaults: the vision helper.
  void setRecognizer(Recognizer recognizer) { m_recognizer = std::move(recognizer); }
  void setReload(Reload reload) { m_reload = std::move(reload); }

  // One pass over the webcams, as a tick runs it.
  QCoro::Task<> runPass();

  bool picturesSynced() const { return m_picturesSynced; }
  bool isRecognizing() const { return m_busy; }
  bool timerRunning() const { return m_timer.isActive(); }
  int passesRun() const { return m_passes; }
  int ticksDropped() const { return m_dropped; }

Q_SIGNALS:
  void modeChanged();

private:
  QCoro::Task<> start();
  void stopTimer();
  void tick();
  void watch(const QString& deviceId, VideoRenderer* renderer);
  QCoro::Task<> processCamera(CameraItem camera);
  QCoro::Task<> sendAlerts(QString key, QList<FaceDetectionResult> matches);
  QString cameraName(const QString& key) const;

  CameraAiConfigState& m_config;
  Sources m_sources;
  Recognizer m_recognizer;
  Reload m_reload;
  bool m_on = false;
  bool m_handedOver = false;
  bool m_picturesSynced = false;
  bool m_busy = false;
  quint64 m_startGeneration = 0;
  ClockTimer m_timer;
  QMap<QString, QImage> m_latest;
  QMap<QString, QPointer<VideoRenderer>> m_watched;
  QList<QMetaObject::Connection> m_frameWatches;
  // Lower-cased camera key -> lower-cased user id -> monotonic ms of the last delivered alert.
  QMap<QString, QMap<QString, qint64>> m_lastAlerts;
  int m_passes = 0;
  int m_dropped = 0;
};
