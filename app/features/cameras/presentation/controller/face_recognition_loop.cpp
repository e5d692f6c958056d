/*
 * Looks for known faces on this computer's webcams and alerts the recipients set for each camera.
 * Switching on stops the background detector, loads the face pictures and starts a timer; each
 * tick may run a pass over the newest frame kept per webcam. Results go to the publish callback,
 * and matches also to the alerts. Enabling background detection while the loop is on stops the
 * timer and hands the work to the detector. The coroutines can outlive the object, so they check a
 * QPointer after waiting before they touch members again.
 */
#include "features/cameras/presentation/controller/face_recognition_loop.h"

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/cameras/face_detection_notification_service.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/cameras/presentation/controller/camera_ai_config_state.h"
#include "platform/webrtc/video_renderer.h"
#include "core/runtime/background_pool.h"

#include <QBuffer>
#include <QDebug>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <utility>
#include <vector>

namespace {

constexpr int kFaceLoopJpegQuality = 85;

// Runs on a pool thread, so it works on its argument alone and touches no loop state.
QByteArray faceLoopEncodeJpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", kFaceLoopJpegQuality);
  return bytes;
}

// Null without an account session, so callers must check before use.
BackgroundFaceDetectionService* faceLoopDetector() {
  return AccountSession::currentIfAny() ? &BackgroundFaceDetectionService::instance() : nullptr;
}

}  // namespace

// The config is kept by reference and must outlive the loop.
FaceRecognitionLoop::FaceRecognitionLoop(CameraAiConfigState& config, Sources sources, QObject* parent)
    : QObject(parent), m_config(config), m_sources(std::move(sources)) {}

// Disconnects before the members go, so that no frame reaches maps already destroyed.
FaceRecognitionLoop::~FaceRecognitionLoop() {
  for (const QMetaObject::Connection& c : m_frameWatches) disconnect(c);
}

FaceRecognitionLoop::Mode FaceRecognitionLoop::mode() const {
  if (!m_on) return Mode::off;
  return m_handedOver ? Mode::handedOver : Mode::watching;
}

// Raising the generation makes a start() that is still waiting give up instead of starting a timer
// later. Clearing the flag makes the next start load the pictures again.
void FaceRecognitionLoop::stopTimer() {
  m_timer.cancel();
  ++m_startGeneration;
  m_picturesSynced = false;
}

void FaceRecognitionLoop::setOn(bool on) {
  if (on == m_on) return;
  m_on = on;
  if (on) {
    m_handedOver = false;
    // The screen takes the webcams from the background detector.
    if (BackgroundFaceDetectionService* detector = faceLoopDetector())
      fireAndForget(detector->stop(), QStringLiteral("cameras.face.stopDetector"));
    fireAndForget(start(), QStringLiteral("cameras.face.start"));
  } else {
    m_handedOver = false;
    stopTimer();
  }
  emit modeChanged();
}

// The face button stays on through a hand-over: m_on is kept and only the mode changes. Enabling
// stops the timer before the detector starts; disabling while on takes the webcams back through
// start().
void FaceRecognitionLoop::applyBackgroundDetectionEnabled(bool enabled) {
  BackgroundFaceDetectionService* detector = faceLoopDetector();
  if (enabled) {
    if (detector) detector->setNotificationsEnabled(true);
    if (m_on) {
      stopTimer();
      m_handedOver = true;
    }
    if (detector) fireAndForget(detector->startIfConfigured(), QStringLiteral("cameras.face.handOver"));
  } else {
    if (detector) {
      detector->setNotificationsEnabled(false);
      fireAndForget(detector->stop(), QStringLiteral("cameras.face.stopDetector"));
    }
    if (m_on) {
      m_handedOver = false;
      fireAndForget(start(), QStringLiteral("cameras.face.start"));
    }
  }
  emit modeChanged();
}

QCoro::Task<> FaceRecognitionLoop::start() {
  QPointer<FaceRecognitionLoop> self(this);
  // Identifies this start among overlapping ones. On, off, on gives generations 1, 2 and 3; when
  // the first resumes it sees 3 and leaves, so only the last one starts a timer.
  const quint64 generation = ++m_startGeneration;
  if (!m_picturesSynced) {
    try {
      const std::optional<QString> userId = co_await AuthStorage::getUserId();
      if (!self || generation != m_startGeneration) co_return;
      QStringList labels;
      // Collects the labels of all cameras, trimmed and without repeats: " Anna" and "Anna" count
      // once, "anna" separately.
      for (const QStringList& list : m_config.labelsByCamera())
        for (const QString& raw : list) {
          const QString label = raw.trimmed();
          if (!label.isEmpty() && !labels.contains(label)) labels.append(label);
        }
      // Without a user or labels the flag stays false, so a later start tries again, but the timer
      // still starts.
      if (userId && !userId->isEmpty() && !labels.isEmpty()) {
        // Only the sync is skipped when the metadata is there; the reload below happens either
        // way.
        if (!FacePicturesSyncService::hasMetadataForLabels(labels)) {
          QString user = *userId;
          co_await FacePicturesSyncService::syncAllFacePictures(user, labels);
          if (!self) co_return;
        }
        if (m_reload)
          (void)co_await m_reload();
        else
          (void)co_await FaceRecognitionService::reloadFaces();
        if (!self) co_return;
        m_picturesSynced = true;
      }
    } catch (...) {
      qDebug().noquote() << "[CamerasScreen] Error syncing face pictures:"
                         << GuardedZone::describe(std::current_exception());
    }
    // A failed sync does not keep the loop from running. It ends here only if the state changed
    // during the wait.
    if (!self || generation != m_startGeneration || !m_on || m_handedOver) co_return;
  }
  m_timer = Clock::instance().startTimer(interval, true, this, [this] { tick(); });
}

void FaceRecognitionLoop::tick() {
  if (!m_on) return;
  if (m_busy) {
    ++m_dropped;
    return;
  }
  fireAndForget(runPass(), QStringLiteral("cameras.face.pass"));
}

void FaceRecognitionLoop::watch(const QString& deviceId, VideoRenderer* renderer) {
  // The same renderer is connected once, although every pass calls this. A new one replaces the
  // entry and discards the old frame.
  if (m_watched.value(deviceId) == renderer) return;
  m_watched.insert(deviceId, renderer);
  m_latest.remove(deviceId);
  // Only the newest frame of each webcam is kept.
  m_frameWatches << connect(renderer, &VideoRenderer::frame, this,
                            [this, deviceId, r = QPointer<VideoRenderer>(renderer)](const QImage& image) {
                              // Connections to replaced renderers stay until destruction, so their
                              // frames are filtered out here.
                              if (m_watched.value(deviceId) == r) m_latest.insert(deviceId, image);
                            });
}

QCoro::Task<> FaceRecognitionLoop::runPass() {
  // The detector's stop is not awaited when the loop switches on, so passes are skipped until it
  // has ended.
  if (BackgroundFaceDetectionService* detector = faceLoopDetector(); detector && detector->isRunning()) co_return;
  if (m_busy) co_return;
  QPointer<FaceRecognitionLoop> self(this);
  m_busy = true;
  ++m_passes;
  std::vector<QCoro::Task<>> cameras;
  for (const CameraItem& camera : m_sources.localCameras ? m_sources.localCameras() : QList<CameraItem>()) {
    const QString deviceId = camera.localDeviceId.value_or(QString()).trimmed();
    if (deviceId.isEmpty() || !m_sources.renderer) continue;
    VideoRenderer* renderer = m_sources.renderer(deviceId);
    if (!renderer) continue;
    // On the first pass this has only just connected, so no frame is there yet and the webcam is
    // handled from a later pass.
    watch(deviceId, renderer);
    cameras.push_back(processCamera(camera));
  }
  // Cameras are processed side by side. The busy flag clears after the slowest, alerts included;
  // ticks until then are counted as dropped.
  co_await waitAll(std::move(cameras));
  if (self) m_busy = false;
}

QCoro::Task<> FaceRecognitionLoop::processCamera(CameraItem camera) {
  QPointer<FaceRecognitionLoop> self(this);
  if (!m_config.backgroundAiEnabled() && !m_on) co_return;
  const QString deviceId = camera.localDeviceId.value_or(QString()).trimmed();
  try {
    // The frame is read, not taken out, so a pass without a newer one examines it again.
    const QImage frame = m_latest.value(deviceId);
    if (frame.isNull()) co_return;  // no frame yet: the camera sits this pass out
    QStringList labels;
    for (const QString& raw : m_config.labelsFor(deviceId)) {
      const QString label = raw.trimmed();
      if (!label.isEmpty()) labels.append(label);
    }
    // With no labels to look for, an empty result is published and recognition is skipped.
    if (labels.isEmpty()) {
      if (m_sources.publish) m_sources.publish(deviceId, {});
      co_return;
    }
    // Encoding on the pool keeps this thread free; QImage shares its pixels, so passing the frame
    // is cheap.
    QFuture<QByteArray> encoding = QtConcurrent::run(&backgroundPool(), faceLoopEncodeJpeg, frame);
    const QByteArray jpeg = co_await encoding;
    if (!self) co_return;
    QList<FaceDetectionResult> found;
    if (m_recognizer) {
      found = co_await m_recognizer(jpeg, labels);
    } else {
      std::optional<QStringList> asked = labels;
      found = co_await FaceRecognitionService::detectAndRecognize(jpeg, asked);
    }
    // Results that arrive after switching off are discarded.
    if (!self || !m_on) co_return;
    QList<FaceDetectionResult> matches;
    QList<FaceDetectionResult> unknowns;
    // With labels ["Anna"], a match for "Anna" is kept, a match for "Ben" is dropped altogether,
    // and a face without a match is shown as "Unknown".
    for (const FaceDetectionResult& f : found) {
      const QString label = f.label.value_or(QString());
      if (f.isMatch) {
        if (label != u"Unknown" && labels.contains(label)) matches << f;
      } else {
        unknowns << f.copyWith(QStringLiteral("Unknown"));
      }
    }
    if (m_sources.publish) m_sources.publish(deviceId, matches + unknowns);
    if (m_config.backgroundAiEnabled()) co_await sendAlerts(CameraAiConfigState::canonicalKey(deviceId), matches);
  } catch (...) {
    // Caught per camera, so one failure does not end the pass for the others.
    qDebug().noquote() << "[CamerasScreen] Face recognition error for" << camera.name
                       << GuardedZone::describe(std::current_exception());
  }
}

QString FaceRecognitionLoop::cameraName(const QString& key) const {
  for (const CameraItem& c : m_sources.allCameras ? m_sources.allCameras() : QList<CameraItem>())
    if (CameraAiConfigState::cameraKey(c) == key) return c.name;
  return QStringLiteral("Camera");
}

QCoro::Task<> FaceRecognitionLoop::sendAlerts(QString key, QList<FaceDetectionResult> matches) {
  QPointer<FaceRecognitionLoop> self(this);
  try {
    if (!m_config.backgroundAiEnabled()) co_return;
    const QList<UserNotificationConfig> recipients = m_config.recipientsFor(key);
    if (recipients.isEmpty()) co_return;
    const int cooldownMinutes = m_config.cooldownMinutesFor(key);
    const int threshold = m_config.confidenceFor(key);
    // Read once, so all alerts of this call share one time and the cooldown counts from before the
    // sending.
    const qint64 now = Clock::instance().monotonicMs();
    // Widened before multiplying to avoid int overflow; 5 minutes give 300000 ms.
    const qint64 cooldownMs = qint64(cooldownMinutes) * 60 * 1000;
    const QString name = cameraName(key);
    const QString record = key.trimmed().toLower();
    // A recipient gets at most one alert per call, even if several faces match or the cooldown is
    // zero.
    QSet<QString> alerted;
    for (const FaceDetectionResult& face : matches) {
      const QString label = face.label.value_or(QString()).trimmed();
      if (label.isEmpty() || label == u"Unknown") continue;
      // Confidence is a fraction and the threshold a percentage: at 80, 0.85 passes and 0.75 does
      // not.
      if (face.confidence * 100 < threshold) continue;
      QList<UserNotificationConfig> candidates;
      QSet<QString> seen;
      for (const UserNotificationConfig& r : recipients) {
        const QString id = r.userId().trimmed().toLower();
        // Ids are compared without case or outer spaces. Only the first entry per user that
        // watches this label counts; one that does not watch it leaves the place free.
        if (id.isEmpty() || seen.contains(id) || !r.watchLabels().contains(label)) continue;
        seen.insert(id);
        candidates << r;
      }
      for (const UserNotificationConfig& r : candidates) {
        const QString id = r.userId().trimmed().toLower();
        if (!r.email() && !r.sms() && !r.push()) continue;
        if (alerted.contains(id)) continue;
        // The cooldown is per camera and recipient, not per label. With 300000 ms, an alert for
        // Anna at 100000 also holds back one for Ben at 350000, since only 250000 have passed.
        const QMap<QString, qint64> times = m_lastAlerts.value(record);
        if (const auto last = times.constFind(id); last != times.constEnd() && now - *last < cooldownMs) continue;
        QString cameraText = name;
        QString labelText = label;
        QString userId = r.userId();
        const bool delivered = co_await FaceDetectionNotificationService::sendFaceDetectionNotification(
            cameraText, labelText, r.email(), r.push(), r.sms(), userId, face.confidence);
        if (!self) co_return;
        if (!delivered) {
          qDebug().noquote() << "[FaceRecognition] Notification failed for" << r.userName();
          continue;  // no cooldown: the next pass tries again
        }
        m_lastAlerts[record][id] = now;
        alerted.insert(id);
      }
    }
  } catch (...) {
    qDebug().noquote() << "[CamerasScreen] Error sending notifications:"
                       << GuardedZone::describe(std::current_exception());
  }
}
