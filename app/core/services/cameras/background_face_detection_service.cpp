#include "core/services/cameras/background_face_detection_service.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/cameras/face_detection_notification_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "platform/webrtc/camera_still_branch.h"
#include "platform/webrtc/capture_device_provider.h"
#include "core/runtime/background_pool.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <utility>
#include <vector>

namespace {

constexpr int kDetectionStillQuality = 85;

QByteArray encodeDetectionStill(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", kDetectionStillQuality);
  return bytes;
}

bool isRecognisedLabel(const QString& label) { return !label.isEmpty() && label != QLatin1String("Unknown"); }

}  // namespace

BackgroundFaceDetectionService::BackgroundFaceDetectionService(AccountSession::Key) {}

BackgroundFaceDetectionService::~BackgroundFaceDetectionService() {
  ++m_generation;
  m_timer.cancel();
  m_streams.clear();
}

BackgroundFaceDetectionService& BackgroundFaceDetectionService::instance() {
  return AccountSession::current().get<BackgroundFaceDetectionService>();
}

void BackgroundFaceDetectionService::setCaptureProvider(std::unique_ptr<CaptureDeviceProvider> provider) {
  m_provider = std::move(provider);
}

CaptureDeviceProvider& BackgroundFaceDetectionService::captureProvider() {
  if (!m_provider) m_provider = CaptureDeviceProviders::create();
  return *m_provider;
}

QStringList BackgroundFaceDetectionService::openDeviceIds() const {
  QStringList out;
  for (const auto& [id, branch] : m_streams) out << id;
  return out;
}

int BackgroundFaceDetectionService::webcamsWithFrames() const {
  int out = 0;
  for (const auto& [id, branch] : m_streams)
    if (!branch->latestFrame().isNull()) ++out;
  return out;
}

QCoro::Task<> BackgroundFaceDetectionService::startIfConfigured() {
  m_notificationsEnabled = true;
  if (m_running) co_return;
  if (m_starting) {
    // A start is under way: it is joined, so no webcam is opened twice.
    const std::shared_ptr<Completer<bool>> running = m_starting;
    (void)co_await running->future();
    co_return;
  }
  const std::shared_ptr<Completer<bool>> starting = std::make_shared<Completer<bool>>();
  m_starting = starting;
  QPointer<BackgroundFaceDetectionService> self(this);
  try {
    co_await start();
  } catch (...) {
    if (self && m_starting == starting) m_starting.reset();
    starting->fail(std::current_exception());
    throw;
  }
  if (self && m_starting == starting) m_starting.reset();
  starting->complete(true);
}

QCoro::Task<> BackgroundFaceDetectionService::start() {
  QPointer<BackgroundFaceDetectionService> self(this);
  const quint64 generation = m_generation;
  const bool enabled = co_await AIConfigStorage::loadEnabled();
  if (!self || generation != m_generation || !enabled) co_return;
  AIConfigStorage::LabelsByCamera labels = co_await AIConfigStorage::loadConfig();
  if (!self || generation != m_generation || labels.isEmpty()) co_return;
  AIConfigStorage::UsersByCamera users = co_await AIConfigStorage::loadNotificationUsers();
  if (!self || generation != m_generation) co_return;
  AIConfigStorage::NumberByCamera cooldowns = co_await AIConfigStorage::loadNotificationCooldownMinutes();
  if (!self || generation != m_generation) co_return;
  AIConfigStorage::NumberByCamera thresholds = co_await AIConfigStorage::loadNotificationConfidenceThresholds();
  if (!self || generation != m_generation) co_return;
  m_labels = std::move(labels);
  m_users = std::move(users);
  m_cooldowns = std::move(cooldowns);
  m_thresholds = std::move(thresholds);

  // The system's device list can take a while: it is read off the UI thread.
  captureProvider();
  const std::shared_ptr<CaptureDeviceProvider> provider = m_provider;
  const auto listDevices = [provider] { return provider->cameras(); };
  QFuture<QList<CaptureDevice>> listing = QtConcurrent::run(&backgroundPool(), listDevices);
  const QList<CaptureDevice> devices = co_await listing;
  if (!self || generation != m_generation) co_return;
  openWebcams(devices);
  if (m_streams.empty()) co_return;
  pruneToOpenWebcams();
  m_running = true;
  m_timer.cancel();
  m_timer = Clock::instance().startTimer(detectionInterval, true, this, [this] { tick(); });
}

void BackgroundFaceDetectionService::openWebcams(const QList<CaptureDevice>& devices) {
  CaptureDeviceProvider& provider = captureProvider();
  for (const CaptureDevice& device : devices) {
    const QString id = device.id.trimmed();
    if (id.isEmpty() || m_streams.count(id)) continue;
    std::unique_ptr<CameraStillBranch> branch = provider.openCameraStills(id, captureSize);
    if (!branch) continue;  // one that cannot be opened is left out
    m_streams.emplace(id, std::move(branch));
    m_labelsOfWebcams.insert(id, device.label.trimmed());
  }
}

void BackgroundFaceDetectionService::pruneToOpenWebcams() {
  QSet<QString> open;
  for (const auto& [id, branch] : m_streams) open.insert(AIConfigStorage::normalizeCameraId(id));
  const auto prune = [&open](auto& map) {
    for (auto it = map.begin(); it != map.end();)
      it = open.contains(AIConfigStorage::normalizeCameraId(it.key())) ? std::next(it) : map.erase(it);
  };
  prune(m_labels);
  prune(m_users);
  prune(m_cooldowns);
  prune(m_thresholds);
}

void BackgroundFaceDetectionService::tick() {
  if (m_busy || !m_running) {
    ++m_skipped;
    return;
  }
  fireAndForget(runCycle(), QStringLiteral("faces.background_cycle"));
}

QCoro::Task<> BackgroundFaceDetectionService::runCycle() {
  if (m_busy || !m_running) co_return;
  QPointer<BackgroundFaceDetectionService> self(this);
  m_busy = true;
  ++m_cycles;
  std::vector<QCoro::Task<>> streams;
  for (const auto& [id, branch] : m_streams) streams.push_back(processStream(id));
  for (QCoro::Task<>& stream : streams) {
    try {
      co_await std::move(stream);
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("faces.background_cycle"));
    }
  }
  if (!self) co_return;
  m_busy = false;
  ++m_cyclesFinished;
}

QCoro::Task<> BackgroundFaceDetectionService::processStream(QString deviceId) {
  QPointer<BackgroundFaceDetectionService> self(this);
  const quint64 generation = m_generation;
  const QString key = AIConfigStorage::normalizeCameraId(deviceId);
  const QStringList labels = m_labels.value(key);
  if (labels.isEmpty()) co_return;
  const auto at = m_streams.find(deviceId);
  if (at == m_streams.end()) co_return;
  const QImage frame = at->second->latestFrame();
  if (frame.isNull()) co_return;  // no frame yet: this camera sits the cycle out
  const QString webcamLabel = m_labelsOfWebcams.value(deviceId);
  const QString cameraName = webcamLabel.isEmpty() ? QStringLiteral("Camera") : webcamLabel;
  ++m_stills;
  QFuture<QByteArray> encoding = QtConcurrent::run(&backgroundPool(), encodeDetectionStill, frame);
  const QByteArray jpeg = co_await encoding;
  if (!self || generation != m_generation || !m_running || jpeg.isEmpty()) co_return;
  QList<FaceDetectionResult> faces;
  if (m_recognizer) {
    faces = co_await m_recognizer(jpeg, labels);
  } else {
    std::optional<QStringList> asked = labels;
    faces = co_await FaceRecognitionService::detectAndRecognize(jpeg, asked);
  }
  if (!self || generation != m_generation || !m_running) co_return;

  const int threshold = m_thresholds.value(key, CameraAIConfig::defaultConfidenceThreshold);
  QList<FaceDetectionResult> kept;
  for (const FaceDetectionResult& face : std::as_const(faces)) {
    const QString label = face.label.value_or(QString()).trimmed();
    if (!isRecognisedLabel(label) || !labels.contains(face.label.value_or(QString()))) continue;
    if (face.confidence * 100.0 < threshold) continue;
    kept.append(face);
  }
  publish(deviceId, kept);
  if (!kept.isEmpty() && m_notificationsEnabled) co_await sendNotifications(deviceId, cameraName, kept);
}

void BackgroundFaceDetectionService::publish(const QString& deviceId, const QList<FaceDetectionResult>& faces) {
  Detections next = m_detections.value();
  next.insert(deviceId, faces);
  m_detections.setValue(std::move(next));
}

QCoro::Task<> BackgroundFaceDetectionService::sendNotifications(QString deviceId, QString cameraName,
                                                                QList<FaceDetectionResult> faces) {
  QPointer<BackgroundFaceDetectionService> self(this);
  const QString key = AIConfigStorage::normalizeCameraId(deviceId);
  const QList<UserNotificationConfig> recipients = m_users.value(key);
  if (recipients.isEmpty()) co_return;
  int cooldownMinutes = m_cooldowns.value(key, CameraAIConfig::defaultCooldownMinutes);
  if (cooldownMinutes < 1) cooldownMinutes = CameraAIConfig::defaultCooldownMinutes;
  const qint64 cooldownMs = qint64(cooldownMinutes) * 60 * 1000;
  const qint64 now = Clock::instance().monotonicMs();
  QSet<QString> alerted;

  for (const FaceDetectionResult& face : faces) {
    const QString label = face.label.value_or(QString()).trimmed();
    if (!isRecognisedLabel(label)) continue;
    QList<UserNotificationConfig> candidates;
    QSet<QString> seen;
    for (const UserNotificationConfig& user : recipients) {
      if (!user.watchLabels().contains(label)) continue;
      const QString userKey = user.key();
      if (userKey.isEmpty() || seen.contains(userKey)) continue;
      seen.insert(userKey);
      candidates.append(user);
    }
    for (const UserNotificationConfig& user : std::as_const(candidates)) {
      const QString userKey = user.key();
      if (!user.email() && !user.sms() && !user.push()) continue;
      if (alerted.contains(userKey)) continue;
      const QMap<QString, qint64> times = m_lastAlerts.value(key);
      if (times.contains(userKey) && now - times.value(userKey) < cooldownMs) continue;
      const bool delivered = co_await FaceDetectionNotificationService::sendFaceDetectionNotification(
          cameraName, label, user.email(), user.push(), user.sms(), user.userId(), face.confidence);
      if (!self) co_return;
      if (!delivered) {
        // Nothing reached the recipient: the next cycle tries again.
        qDebug().noquote() << "[FaceRecognition] Notification failed for" << user.userName() << ": no channel delivered";
        continue;
      }
      m_lastAlerts[key].insert(userKey, now);
      alerted.insert(userKey);
      qDebug().noquote() << "[FaceRecognition] Notification sent:" << label << "detected";
    }
  }
}

QCoro::Task<> BackgroundFaceDetectionService::stop() {
  m_running = false;
  m_notificationsEnabled = false;
  ++m_generation;
  m_timer.cancel();
  m_detections.setValue({});
  m_streams.clear();
  m_labelsOfWebcams.clear();
  co_return;
}
