#pragma once

// Known faces on this computer's webcams while the signed-in user has
// camera AI detection on, with no screen open. Every 700 ms (app clock) one
// still of each webcam it opened goes to face recognition; the faces of a
// watched label that are sure enough are published per webcam and alert
// the recipients who watch that label (FaceDetectionNotificationService),
// each at most once per webcam and cooldown.
//
// The webcams are still branches of their shared captures, so the webcam
// host and the cameras screen use the same devices meanwhile. A cycle
// still running when the timer fires makes that tick skip. Starts overlap
// (sign-in, every dashboard load, the cameras screen): a start under way is
// joined, never run twice. Belongs to the account session: the session's
// end stops it and releases the webcams, and the next sign-in starts it for
// that user from that user's settings.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/cameras/ai_config_storage.h"
#include "core/services/vision/vision_results.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CameraStillBranch;
class CaptureDeviceProvider;
struct CaptureDevice;
template <typename T>
class Completer;

class BackgroundFaceDetectionService : public QObject {
public:
  static constexpr Millis detectionInterval{700};
  static constexpr QSize captureSize{640, 480};

  // Device id (as the platform gives it, trimmed) to the faces last found.
  using Detections = QMap<QString, QList<FaceDetectionResult>>;
  // Faces in a JPEG still, recognised among `labels`.
  using Recognizer = std::function<QCoro::Task<QList<FaceDetectionResult>>(QByteArray jpeg, QStringList labels)>;

  explicit BackgroundFaceDetectionService(AccountSession::Key);
  ~BackgroundFaceDetectionService() override;
  static BackgroundFaceDetectionService& instance();

  // Turns alerts on, then starts detection unless it runs: when the switch
  // is on, labels are watched and at least one webcam opens.
  QCoro::Task<> startIfConfigured();
  // Ends detection and releases the webcams; alert times are kept.
  QCoro::Task<> stop();

  ValueNotifier<Detections>& detections() { return m_detections; }
  bool isRunning() const { return m_running; }
  bool notificationsEnabled() const { return m_notificationsEnabled; }
  void setNotificationsEnabled(bool on) { m_notificationsEnabled = on; }

  // The opened webcams' device ids, and the cameras whose settings apply
  // (normalised keys).
  QStringList openDeviceIds() const;
  QStringList watchedCameras() const { return m_labels.keys(); }
  // Opened webcams that have given a frame.
  int webcamsWithFrames() const;
  int cyclesRun() const { return m_cycles; }
  int cyclesFinished() const { return m_cyclesFinished; }
  int ticksSkipped() const { return m_skipped; }
  int stillsTaken() const { return m_stills; }

  // Where webcams are found (the setting "callCapture" decides by
  // default) and how faces are recognised (the vision helper by default).
  void setCaptureProvider(std::unique_ptr<CaptureDeviceProvider> provider);
  CaptureDeviceProvider& captureProvider();
  void setRecognizer(Recognizer recognizer) { m_recognizer = std::move(recognizer); }

  // One detection cycle, as a timer tick runs it.
  QCoro::Task<> runCycle();

private:
  QCoro::Task<> start();
  void openWebcams(const QList<CaptureDevice>& devices);
  void pruneToOpenWebcams();
  QCoro::Task<> processStream(QString deviceId);
  void publish(const QString& deviceId, const QList<FaceDetectionResult>& faces);
  QCoro::Task<> sendNotifications(QString deviceId, QString cameraName, QList<FaceDetectionResult> faces);
  void tick();

  ValueNotifier<Detections> m_detections;
  bool m_running = false;
  bool m_notificationsEnabled = false;
  bool m_busy = false;
  quint64 m_generation = 0;
  std::shared_ptr<Completer<bool>> m_starting;
  ClockTimer m_timer;
  std::map<QString, std::unique_ptr<CameraStillBranch>> m_streams;
  // The webcams' labels as the system lists them, for the alerts.
  QMap<QString, QString> m_labelsOfWebcams;
  AIConfigStorage::LabelsByCamera m_labels;
  AIConfigStorage::UsersByCamera m_users;
  AIConfigStorage::NumberByCamera m_cooldowns;
  AIConfigStorage::NumberByCamera m_thresholds;
  // Normalised camera key -> recipient key -> monotonic ms of the last alert.
  QMap<QString, QMap<QString, qint64>> m_lastAlerts;
  // Shared with the worker that lists the devices.
  std::shared_ptr<CaptureDeviceProvider> m_provider;
  Recognizer m_recognizer;
  int m_cycles = 0;
  int m_cyclesFinished = 0;
  int m_skipped = 0;
  int m_stills = 0;
};
