/*
 * Makes the account requests behind the add-camera page and holds the detected webcams plus the
 * saved records, keyed by device id. The operations are coroutines that take their arguments by
 * value, keep a QPointer to this object and test it before touching members after a wait. Saving,
 * renaming and deleting a webcam go on to run loadLocal, so the saved records are read afresh and
 * not patched in place. Progress reaches the page through changed, results through MessageService.
 */
#include "features/cameras/presentation/screens/cameras_add_state.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/cameras/camera_host_identity.h"
#include "core/services/cameras/cameras_service.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "l10n/keys/cameras.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace {

// Looked up at each use, so a message shown after a long request is in the language current by
// then.
const AppLocalizations& addCameraTexts() { return AppLocalizationScope::instance().current(); }

// The error must not be null, which rethrow_exception does not allow. ApiException is caught first
// so that its own message is used rather than what().
QString addCameraErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return GuardedZone::describe(error);
  }
}

}  // namespace

AddCameraState::AddCameraState(AddCameraPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.listWebcams)
    m_ports.listWebcams = []() -> QList<CaptureDevice> {
      // Without an account session there are no webcams to offer, and the host service is not
      // touched.
      if (!AccountSession::currentIfAny()) return {};
      return LocalCameraHostService::instance().captureProvider().cameras();
    };
  // Lets addIpCamera call the port without testing it.
  if (!m_ports.replaceRoute) m_ports.replaceRoute = [](const QString&) {};
}

QCoro::Task<QString> AddCameraState::userId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

// Name, address and username are trimmed, the password is passed on as typed: " Door " is sent as
// "Door", a username of blanks as no value at all.
QCoro::Task<> AddCameraState::addIpCamera(QString name, QString address, QString username, QString password,
                                          QString streamType) {
  const QString trimmedName = name.trimmed();
  const QString trimmedAddress = address.trimmed();
  if (trimmedName.isEmpty() || trimmedAddress.isEmpty()) {
    MessageService::show(addCameraTexts().text(tx::camerasAddNameIpRequired));
    co_return;
  }
  QPointer<AddCameraState> self(this);
  m_adding = true;
  emit changed();
  const QString user = username.trimmed();
  const std::optional<QString> sentUser = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
  const std::optional<QString> sentPassword = password;
  const std::optional<QString> sentType = streamType.isEmpty() ? QStringLiteral("RTSP") : streamType;
  // The outcome is carried out of the try block, so the busy flag is cleared on success and
  // failure alike, and before the page is replaced.
  bool added = false;
  try {
    const QString id = co_await userId();
    (void)co_await CamerasService::create(id, trimmedName, trimmedAddress, sentUser, sentPassword, sentType);
    added = true;
  } catch (...) {
    if (self) MessageService::show(addCameraTexts().text(tx::camerasAddFailed));
  }
  if (!self) co_return;
  m_adding = false;
  emit changed();
  if (added) {
    MessageService::show(addCameraTexts().text(tx::camerasAddSuccess));
    // Comes last, since leaving the page may destroy this object.
    m_ports.replaceRoute(QString::fromLatin1(leaveRoute));
  }
}

// Catches the errors of its requests itself, so a caller such as saveLocal does not take a failed
// reload for a failed save.
QCoro::Task<> AddCameraState::loadLocal() {
  QPointer<AddCameraState> self(this);
  m_loadingLocal = true;
  emit changed();
  try {
    const QString id = co_await userId();
    if (!self) co_return;
    const QList<CameraItem> saved = co_await CamerasService::list(id);
    if (!self) co_return;
    const QString thisDevice = co_await CameraHostIdentity::deviceId();
    if (!self) co_return;
    // The saved map is written only after the last wait, so the page never draws it half filled.
    m_thisDeviceId = thisDevice;
    m_savedByDeviceId.clear();
    for (const CameraItem& c : saved) {
      const QString deviceId = c.localDeviceId.value_or(QString());
      // Another computer's record of the same device id is not this webcam's.
      if (!c.isLocal() || deviceId.isEmpty() || LocalCameras::isRemote(c, thisDevice)) continue;
      // Of two records with the same device id, the later one in the list replaces the earlier.
      m_savedByDeviceId.insert(deviceId, c);
    }
    QList<CaptureDevice> devices;
    try {
      devices = m_ports.listWebcams();
    } catch (...) {
      devices.clear();  // the native enumeration finds none here
    }
    m_detected = LocalCameras::detectedFrom(devices);
  } catch (...) {
    // Webcams that cannot be listed show none, as on a computer without any.
    if (self) m_detected.clear();
  }
  if (!self) co_return;
  m_loadingLocal = false;
  emit changed();
}

// Gives back a copy, which stays valid for a caller that waits while loadLocal rebuilds the map.
std::optional<CameraItem> AddCameraState::savedFor(const QString& deviceId) const {
  const auto it = m_savedByDeviceId.constFind(deviceId);
  if (it == m_savedByDeviceId.cend()) return std::nullopt;
  return *it;
}

// Ends without a message when the user id is empty or the webcam has no device id.
QCoro::Task<> AddCameraState::saveLocal(CameraItem detected) {
  QPointer<AddCameraState> self(this);
  const QString id = co_await userId();
  if (!self || id.isEmpty() || detected.localDeviceId.value_or(QString()).isEmpty()) co_return;
  std::exception_ptr failure;
  try {
    const QString hostId = co_await CameraHostIdentity::deviceId();
    const QString hostName = co_await CameraHostIdentity::deviceName();
    const QList<CameraItem> one{detected};
    co_await CamerasService::syncLocal(id, one, hostId, hostName);
    if (!self) co_return;
    co_await loadLocal();
  } catch (...) {
    // Kept for after the handler, where self is tested before a message is shown.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) MessageService::show(addCameraTexts().text(tx::camerasLocalSaveFailed, addCameraErrorText(failure)));
  else MessageService::show(addCameraTexts().text(tx::camerasLocalSaved));
}

QCoro::Task<> AddCameraState::renameLocal(QString deviceId, QString name) {
  const std::optional<CameraItem> saved = savedFor(deviceId);
  if (!saved) co_return;
  QPointer<AddCameraState> self(this);
  const QString trimmed = name.trimmed();
  const QString newName = trimmed.isEmpty() ? saved->name : trimmed;
  bool ok = false;
  try {
    const QString id = co_await userId();
    const QString cameraId = saved->id;
    (void)co_await CamerasService::update(id, cameraId, newName);
    if (!self) co_return;
    co_await loadLocal();
    ok = true;
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  MessageService::show(ok ? addCameraTexts().text(tx::camerasLocalUpdated) : addCameraTexts().text(tx::camerasUpdateFailed));
}

// The record is copied before the first wait; the request needs the account's id of the camera,
// not the device id the page knows it by.
QCoro::Task<> AddCameraState::deleteLocal(QString deviceId) {
  const std::optional<CameraItem> saved = savedFor(deviceId);
  if (!saved) co_return;
  QPointer<AddCameraState> self(this);
  const QString id = co_await userId();
  if (!self || id.isEmpty()) co_return;
  bool ok = false;
  try {
    const QString cameraId = saved->id;
    co_await CamerasService::deleteCamera(id, cameraId);
    if (!self) co_return;
    co_await loadLocal();
    ok = true;
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  MessageService::show(ok ? addCameraTexts().text(tx::camerasLocalDeleted) : addCameraTexts().text(tx::camerasDeleteFailed));
}
