#include "features/cameras/presentation/controller/cameras_screen_state.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/cameras/camera_host_identity.h"
#include "core/services/cameras/cameras_service.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/user_service.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "l10n/keys/cameras.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

QJsonValue camerasMapText(const std::optional<QString>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue camerasMapDate(const std::optional<QDateTime>& value) {
  return value && value->isValid() ? QJsonValue(value->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

CamerasScreenPorts hostCapturePorts() {
  CamerasScreenPorts ports;
  ports.listWebcams = []() -> QList<CaptureDevice> {
    if (!AccountSession::currentIfAny()) return {};
    return LocalCameraHostService::instance().captureProvider().cameras();
  };
  ports.openWebcam = [](const QString& deviceId) -> std::unique_ptr<WebRtcCaptureTrack> {
    if (!AccountSession::currentIfAny()) return nullptr;
    // A branch of the webcam's one capture, which the host and the
    // background detection may be using too.
    return LocalCameraHostService::instance().captureProvider().openSharedCamera(
        deviceId, CamerasScreenState::captureSize, 30);
  };
  return ports;
}

}  // namespace

CamerasScreenState::CamerasScreenState(QObject* parent) : CamerasScreenState(hostCapturePorts(), parent) {}

CamerasScreenState::CamerasScreenState(CamerasScreenPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  m_aiConfig = new CameraAiConfigState([this] { return allCameras(); }, this);
  FaceRecognitionLoop::Sources faceSources;
  faceSources.localCameras = [this] { return m_localCameras; };
  faceSources.allCameras = [this] { return allCameras(); };
  faceSources.renderer = [this](const QString& deviceId) -> VideoRenderer* {
    LocalCameraFeed* feed = feedFor(deviceId);
    return feed && feed->hasStream() ? feed->renderer() : nullptr;
  };
  faceSources.publish = [this](const QString& deviceId, const QList<FaceDetectionResult>& faces) {
    m_faceResults.insert(deviceId, faces);
    m_faceResultsNotifier.setValue(m_faceResults);
    emit changed();
  };
  m_faceLoop = new FaceRecognitionLoop(*m_aiConfig, std::move(faceSources), this);
  connect(m_aiConfig, &CameraAiConfigState::backgroundDetectionApplied, m_faceLoop,
          &FaceRecognitionLoop::applyBackgroundDetectionEnabled);
  if (AccountSession::currentIfAny()) {
    auto& detections = BackgroundFaceDetectionService::instance().detections();
    m_detectionsWatch = connect(&detections, &ChangeNotifier::changed, this, [this] { takeDetections(); });
  }
}

CamerasScreenState::~CamerasScreenState() {
  disconnect(m_detectionsWatch);
  // The loop stops before the webcams it reads are released.
  delete std::exchange(m_faceLoop, nullptr);
  for (auto& [id, feed] : m_feeds) feed->release();
  m_feeds.clear();
}

void CamerasScreenState::takeDetections() {
  if (!AccountSession::currentIfAny()) return;
  const auto& map = BackgroundFaceDetectionService::instance().detections().value();
  m_faceResultsNotifier.setValue(map);
  m_faceResults = map;
  emit changed();
}

void CamerasScreenState::start() {
  fireAndForget(bootstrap(), QStringLiteral("cameras.bootstrap"));
  fireAndForget(loadSocialConnections(), QStringLiteral("cameras.connections"));
  fireAndForget(loadCurrentUserInfo(), QStringLiteral("cameras.profile"));
  fireAndForget(m_aiConfig->loadAvailableLabels(), QStringLiteral("cameras.ai.labels"));
  // The AI settings ask the backend once per camera: asked after the grid's
  // first frame, which does not need them.
  FrameCallbacks::instance().addPostFrameCallback(
      this, [this] { fireAndForget(m_aiConfig->loadConfig(), QStringLiteral("cameras.ai.load")); });
}

QCoro::Task<> CamerasScreenState::bootstrap() {
  QPointer<CamerasScreenState> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  if (session.token.value_or(QString()).isEmpty()) {
    m_loading = false;
    emit changed();
    emit signInNeeded();
    co_return;
  }
  co_await load();
}

QCoro::Task<> CamerasScreenState::load() {
  QPointer<CamerasScreenState> self(this);
  // A second load waits for the first, so no camera is listed twice.
  AsyncMutex::Guard guard = co_await m_loadLock.lock();
  if (!self) co_return;
  co_await loadOnce();
}

QCoro::Task<> CamerasScreenState::loadOnce() {
  QPointer<CamerasScreenState> self(this);
  const SessionGuard account;
  m_loading = true;
  emit changed();
  std::optional<QString> failure;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self || !account) co_return;
    const QString userId = session.userId.value_or(QString());
    co_await restoreCamerasFromCache(userId);
    if (!self || !account) co_return;
    const QList<CameraItem> listed = co_await CamerasService::list(userId);
    if (!self || !account) co_return;
    QList<CameraItem> local;
    QList<CameraItem> others;
    for (const CameraItem& c : listed) (c.isLocal() ? local : others).append(c);
    others.removeIf([this](const CameraItem& c) { return m_hidden.contains(c.id); });
    m_items = std::move(others);
    emit changed();
    co_await loadLocalCameras(local);
    if (!self || !account) co_return;
    persistCamerasCache(userId);
    // The AI configuration follows the list: pruned to it, then merged with the backend's.
    co_await m_aiConfig->pruneToCurrentCameras();
    if (!self || !account) co_return;
    fireAndForget(m_aiConfig->syncFromServer(), QStringLiteral("cameras.ai.sync"));
  } catch (...) {
    failure = GuardedZone::describe(std::current_exception());
  }
  if (!self || !account) co_return;
  if (failure) {
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    MessageService::show(failure->contains(u"Network") ? t.text(tx::camerasNetworkNotConnected) : t.text(tx::camerasFailedToLoad));
  }
  m_loading = false;
  emit changed();
}

QCoro::Task<> CamerasScreenState::restoreCamerasFromCache(QString userId) {
  if (userId.isEmpty()) co_return;
  QPointer<CamerasScreenState> self(this);
  std::optional<QJsonObject> entry;
  try {
    entry = co_await AppDataCache::instance().readJson(cacheKey(userId));
  } catch (...) {
    co_return;  // an unreadable entry only means waiting for the backend
  }
  if (!self || !entry) co_return;
  const QJsonValue items = entry->value(QStringLiteral("items"));
  QList<CameraItem> cached;
  for (const QJsonValue& v : items.toArray())
    if (v.isObject()) cached.append(CameraItem::fromMap(v.toObject()));
  if (cached.isEmpty()) co_return;
  cached.removeIf([](const CameraItem& c) { return c.isLocal(); });
  m_items = std::move(cached);
  emit changed();
}

QJsonObject CamerasScreenState::cameraToMap(const CameraItem& c) {
  return QJsonObject{
      {QStringLiteral("cameraId"), c.id},
      {QStringLiteral("name"), c.name},
      {QStringLiteral("cameraType"), c.type},
      {QStringLiteral("deviceId"), camerasMapText(c.localDeviceId)},
      {QStringLiteral("deviceLabel"), camerasMapText(c.localLabel)},
      {QStringLiteral("localIndex"), c.localIndex ? QJsonValue(*c.localIndex) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("localVendor"), camerasMapText(c.localVendor)},
      {QStringLiteral("localModel"), camerasMapText(c.localModel)},
      {QStringLiteral("ip"), camerasMapText(c.ip)},
      {QStringLiteral("username"), camerasMapText(c.username)},
      {QStringLiteral("streamType"), camerasMapText(c.streamType)},
      {QStringLiteral("wifiSSID"), camerasMapText(c.wifiSSID)},
      {QStringLiteral("localIP"), camerasMapText(c.localIP)},
      {QStringLiteral("macAddress"), camerasMapText(c.macAddress)},
      {QStringLiteral("frameworkVersion"), camerasMapText(c.frameworkVersion)},
      {QStringLiteral("isActive"), c.isActive},
      {QStringLiteral("isAlive"), c.isAlive},
      {QStringLiteral("streamUrl"), camerasMapText(c.streamUrl)},
      {QStringLiteral("certSha256"), camerasMapText(c.certSha256)},
      {QStringLiteral("createdDate"), camerasMapDate(c.createdDate)},
      {QStringLiteral("modifiedDate"), camerasMapDate(c.modifiedDate)},
  };
}

void CamerasScreenState::persistCamerasCache(const QString& userId) {
  if (userId.isEmpty()) return;
  QJsonArray items;
  for (const CameraItem& c : m_items) items.append(cameraToMap(c));
  auto write = [](QString key, QJsonObject value) -> QCoro::Task<> {
    try {
      (void)co_await AppDataCache::instance().writeJson(std::move(key), std::move(value));
    } catch (...) {
      // The copy is only a head start for the next visit; the next load writes it again.
    }
  };
  fireAndForget(write(cacheKey(userId), QJsonObject{{QStringLiteral("items"), items}}),
                QStringLiteral("cameras.cache"));
}

QCoro::Task<> CamerasScreenState::loadLocalCameras(QList<CameraItem> saved) {
  QPointer<CamerasScreenState> self(this);
  try {
    QList<CameraItem> detected;
    try {
      detected = LocalCameras::detectedFrom(m_ports.listWebcams ? m_ports.listWebcams() : QList<CaptureDevice>{});
    } catch (...) {
      // A device list that cannot be read counts as no webcams: the saved
      // records with a device id are still tried.
      detected.clear();
    }
    const QString deviceId = co_await CameraHostIdentity::deviceId();
    if (!self) co_return;
    m_currentDeviceId = deviceId;
    QList<CameraItem> own;
    QList<CameraItem> remote;
    for (const CameraItem& c : saved) (LocalCameras::isRemote(c, deviceId) ? remote : own).append(c);
    const QList<CameraItem> visible = LocalCameras::filterSavedLocalCameras(own, detected);
    QList<CameraItem> shown;
    for (const CameraItem& c : visible)
      if (!m_hidden.contains(c.id) && !m_hidden.contains(c.localDeviceId.value_or(QString()))) shown.append(c);
    m_localCameras = std::move(shown);
    for (const CameraItem& c : remote)
      if (!m_hidden.contains(c.id)) m_items.append(c);
    emit changed();
    co_await initializeAllCameraStreams();
  } catch (...) {
    qDebug().noquote() << "[Cameras] local camera pass ended:" << GuardedZone::describe(std::current_exception());
  }
}

void CamerasScreenState::setShown(bool shown) {
  if (m_shown == shown) return;
  m_shown = shown;
  if (shown) fireAndForget(initializeAllCameraStreams(), QStringLiteral("cameras.streams"));
}

QCoro::Task<> CamerasScreenState::initializeAllCameraStreams() {
  QPointer<CamerasScreenState> self(this);
  const QList<CameraItem> walk = m_localCameras;
  for (const CameraItem& camera : walk) {
    if (!m_shown) co_return;
    const QString deviceId = camera.localDeviceId.value_or(QString());
    if (deviceId.isEmpty()) continue;
    // A webcam let go while its tiles are off screen is taken again by them.
    if (auto it = m_feeds.find(deviceId); it != m_feeds.end() && (it->second->hasStream() || it->second->isResting()))
      continue;
    QString error;
    const auto open = m_ports.openWebcam;
    std::unique_ptr<WebRtcCaptureTrack> track = open ? open(deviceId) : nullptr;
    auto feed = std::make_unique<LocalCameraFeed>(std::move(track), [open, deviceId] {
      return open ? open(deviceId) : nullptr;
    });
    if (!feed->start(&error)) {
      feed->release();
      qDebug().noquote() << "[Cameras] webcam did not open:" << deviceId << error;
      markCameraUnavailable(camera.id, true);
      continue;
    }
    m_feeds[deviceId] = std::move(feed);
    co_await delay(rebuildPause);
    if (!self) co_return;
    emit changed();
  }
}

LocalCameraFeed* CamerasScreenState::feedFor(const QString& deviceId) const {
  const auto it = m_feeds.find(deviceId);
  return it == m_feeds.end() ? nullptr : it->second.get();
}

void CamerasScreenState::markCameraUnavailable(const QString& id, bool hard) {
  if (id.isEmpty()) return;
  if (hard) {
    disposeLocalCameraResourcesById(id);
    if (m_hidden.contains(id)) return;
    m_hidden.insert(id);
    m_items.removeIf([&](const CameraItem& c) { return c.id == id; });
    m_localCameras.removeIf([&](const CameraItem& c) { return c.id == id || c.localDeviceId == id; });
    emit changed();
    return;
  }
  if (m_unavailable.contains(id)) return;
  m_unavailable.insert(id);
  emit changed();
}

void CamerasScreenState::disposeLocalCameraResourcesById(const QString& id) {
  if (id.isEmpty()) return;
  QString key = id;
  for (const CameraItem& c : m_localCameras) {
    if (c.id == id || c.localDeviceId.value_or(QString()) == id) {
      key = c.localDeviceId.value_or(id);
      break;
    }
  }
  key = key.trimmed();
  if (key.isEmpty()) return;
  const auto it = m_feeds.find(key);
  if (it == m_feeds.end()) return;
  it->second->release();
  m_feeds.erase(it);
}

bool CamerasScreenState::isRemoteTile(const CameraItem& camera) const {
  return camera.isLocal() && m_currentDeviceId && LocalCameras::isRemote(camera, *m_currentDeviceId);
}

void CamerasScreenState::setFaceRecognitionOn(bool on) {
  if (m_faceRecognitionOn == on) return;
  m_faceRecognitionOn = on;
  if (!on) {
    m_faceResults.clear();
    m_faceResultsNotifier.setValue({});
  }
  if (m_faceLoop) m_faceLoop->setOn(on);
  emit changed();
}

int CamerasScreenState::gridColumns(int width, int designDelta) {
  const int base = width > 900 ? 3 : width > 600 ? 2 : 1;
  return std::clamp(base + designDelta, 1, 12);
}

CamerasScreenState::UpdateFields CamerasScreenState::updateFieldsFor(const CameraItem& camera,
                                                                     const CameraEditFields& fields) {
  UpdateFields out;
  if (camera.isIp()) {
    const QString ip = fields.ip.trimmed();
    const QString user = fields.username.trimmed();
    if (!ip.isEmpty()) out.ip = ip;
    if (!user.isEmpty()) out.username = user;
    out.streamType = fields.streamType.isEmpty() ? QStringLiteral("RTSP") : fields.streamType;
  }
  // An empty field keeps the stored password.
  if (!fields.password.isEmpty()) out.password = fields.password;
  return out;
}

QCoro::Task<bool> CamerasScreenState::saveEdit(CameraItem camera, CameraEditFields fields) {
  QPointer<CamerasScreenState> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return false;
    const UpdateFields extra = updateFieldsFor(camera, fields);
    const QString userId = session.userId.value_or(QString());
    const QString name = fields.name.trimmed();
    const CameraItem updated =
        co_await CamerasService::update(userId, camera.id, name, extra.ip, extra.username, extra.password,
                                        extra.streamType);
    if (!self) co_return false;
    auto replaceFirst = [&](QList<CameraItem>& list) {
      for (CameraItem& c : list) {
        if (c.id != camera.id) continue;
        c = updated;
        return true;
      }
      return false;
    };
    if (!replaceFirst(m_items)) (void)replaceFirst(m_localCameras);
    emit changed();
    co_return true;
  } catch (...) {
    if (self) MessageService::show(AppLocalizationScope::instance().current().text(tx::camerasUpdateFailed));
    co_return false;
  }
}

QCoro::Task<bool> CamerasScreenState::deleteCamera(CameraItem camera) {
  QPointer<CamerasScreenState> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return false;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) co_return false;
    co_await CamerasService::deleteCamera(userId, camera.id);
    if (!self) co_return false;
    const QString deviceId = camera.localDeviceId.value_or(QString());
    disposeLocalCameraResourcesById(deviceId.isEmpty() ? camera.id : deviceId);
    m_items.removeIf([&](const CameraItem& c) { return c.id == camera.id; });
    m_localCameras.removeIf([&](const CameraItem& c) { return c.id == camera.id || c.localDeviceId == camera.id; });
    m_hidden.remove(camera.id);
    if (!deviceId.isEmpty()) m_hidden.remove(deviceId);
    m_unavailable.remove(camera.id);
    emit changed();
    MessageService::show(AppLocalizationScope::instance().current().text(tx::camerasCameraDeleted));
    co_return true;
  } catch (...) {
    if (self) MessageService::show(AppLocalizationScope::instance().current().text(tx::camerasDeleteFailed));
    co_return false;
  }
}

QCoro::Task<> CamerasScreenState::loadCurrentUserInfo() {
  QPointer<CamerasScreenState> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (!self || userId.isEmpty()) co_return;
    const UserProfile profile = co_await UserService::getById(userId);
    if (!self) co_return;
    m_currentUserId = userId;
    m_currentUserEmail = profile.email.value_or(QString());
    const QString full =
        (profile.firstName.value_or(QString()) + u' ' + profile.lastName.value_or(QString())).trimmed();
    m_currentUserName = full.isEmpty() ? m_currentUserEmail : full;
    emit changed();
  } catch (...) {
    // The share sheet keeps the names it had; the REST client logged the failure.
  }
}

QCoro::Task<> CamerasScreenState::loadSocialConnections() {
  QPointer<CamerasScreenState> self(this);
  try {
    QList<ConnectionListItem> connected = co_await ConnectionsApi::list(QStringLiteral("connected"));
    if (!self) co_return;
    m_connections = std::move(connected);
    emit changed();
  } catch (...) {
    // The share sheet keeps the recipients it had; the REST client logged the failure.
  }
}
