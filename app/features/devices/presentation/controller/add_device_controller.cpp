#include "features/devices/presentation/controller/add_device_controller.h"

#include "core/observability/app_errors.h"
#include "core/di/platform_capabilities.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/pending_device_registration_store.h"
#include "core/runtime/clock.h"
#include "features/device_groups/services/device_group_service.h"
#include "features/devices/data/device_settings_api.h"
#include "features/devices/domain/hotspot_setup.h"
#include "l10n/keys/devices.h"
#include "platform/network_info.h"

#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// A failure whose text the form shows as it is.
class FormFailure : public std::runtime_error {
public:
  explicit FormFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString failureText(const std::exception& e) {
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) return api->toString();
  if (dynamic_cast<const FormFailure*>(&e)) return QString::fromStdString(e.what());
  return QStringLiteral("Exception: ") + QString::fromStdString(e.what());
}

QString withoutQuotes(QString text) { return text.remove(QLatin1Char('"')).trimmed(); }

// Some platforms wrap the name in one pair of double quotes; the device must
// be told the name itself.
QString unwrapped(const QString& name) {
  if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
    return name.mid(1, name.size() - 2);
  return name;
}

}  // namespace

std::optional<CompanyScope> companyScope() {
  try {
    const std::optional<IdentityScope> active = IdentityContext::instance().active();
    if (!active || active->kind != IdentityScopeKind::org) return std::nullopt;
    const QString id = active->id.trimmed();
    if (id.isEmpty()) return std::nullopt;
    return CompanyScope{id, active->label};
  } catch (const std::exception&) {
    return std::nullopt;  // no account, no company
  }
}

AddDeviceController::AddDeviceController(std::optional<DeviceType> initialType, bool lockType, AddDevicePorts ports,
                                         QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.wifiName) m_ports.wifiName = [] { return NetworkInfo::instance().wifiName(); };
  if (!m_ports.bleSetupSupported) m_ports.bleSetupSupported = [] {
    const PlatformCapabilities caps = PlatformCapabilities::resolve();
    return caps.bleSetup && caps.bleSetup->isSupported();
  };
  m_bleSupported = m_ports.bleSetupSupported();
  if (initialType) {
    m_type = *initialType;
    m_typeLocked = lockType;
  }
}

void AddDeviceController::start() {
  fireAndForget(prefillWifi(), QStringLiteral("add_device.prefill_wifi"));
  fireAndForget(loadSavedNetworks(), QStringLiteral("add_device.saved_networks"));
  fireAndForget(loadGroups(), QStringLiteral("add_device.groups"));
}

void AddDeviceController::applyRouteArguments(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap map = arguments.toMap();
  const auto type = map.constFind(QStringLiteral("deviceType"));
  if (type == map.constEnd()) return;
  if (const std::optional<DeviceType> found = DeviceTypes::fromLowerWord(type->toString().toLower())) m_type = *found;
  const QVariant lock = map.value(QStringLiteral("lockType"));
  m_typeLocked = lock.typeId() == QMetaType::Bool && lock.toBool();
  Q_EMIT changed();
}

void AddDeviceController::setType(std::optional<DeviceType> type) {
  if (m_busy || m_typeLocked) return;
  m_type = type.value_or(DeviceType::extension);
  Q_EMIT changed();
}

void AddDeviceController::togglePasswordVisible() {
  if (m_busy) return;
  m_passwordVisible = !m_passwordVisible;
  Q_EMIT changed();
}

void AddDeviceController::setSaveNetwork(bool on) {
  if (m_busy) return;
  m_saveNetwork = on;
  Q_EMIT changed();
}

void AddDeviceController::selectGroup(std::optional<QString> groupId) {
  if (m_busy) return;
  m_groupId = std::move(groupId);
  Q_EMIT changed();
}

void AddDeviceController::useSavedNetwork(const SavedNetwork& network) {
  if (m_busy) return;
  m_ssid = network.ssid;
  m_password = network.password;
  Q_EMIT textsChanged();
}

QCoro::Task<> AddDeviceController::prefillWifi() {
  QPointer<AddDeviceController> self(this);
  std::optional<QString> name;
  try {
    name = co_await m_ports.wifiName();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("add_device_controller.prefill_wifi"));
    name = std::nullopt;
  }
  if (!self) co_return;
  if (name && !name->isEmpty()) {
    m_ssid = unwrapped(*name);
    Q_EMIT textsChanged();
  }
  co_await applySavedPassword();
}

QCoro::Task<> AddDeviceController::loadSavedNetworks() {
  QPointer<AddDeviceController> self(this);
  const QList<SavedNetwork> saved = co_await SavedNetworksService::list();
  if (!self) co_return;
  m_saved = saved;
  Q_EMIT changed();
  co_await applySavedPassword();
}

QCoro::Task<> AddDeviceController::loadGroups() {
  QPointer<AddDeviceController> self(this);
  QList<DeviceGroup> groups;
  try {
    groups = co_await DeviceGroupService::getAll();
  } catch (const std::exception&) {
    co_return;  // no choice of group
  }
  if (!self) co_return;
  m_groups = groups;
  Q_EMIT changed();
}

QCoro::Task<> AddDeviceController::applySavedPassword() {
  const QString ssid = withoutQuotes(m_ssid);
  if (ssid.isEmpty() || !m_password.isEmpty()) co_return;
  QPointer<AddDeviceController> self(this);
  const std::optional<SavedNetwork> saved = co_await SavedNetworksService::get(ssid);
  if (!self || !saved || !m_password.isEmpty()) co_return;
  m_password = saved->password;
  Q_EMIT textsChanged();
}

void AddDeviceController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
  else MessageService::show(text);
}

QCoro::Task<> AddDeviceController::add() {
  if (m_busy) co_return;
  QPointer<AddDeviceController> self(this);
  // Blank fields are named under themselves; nothing is asked or sent.
  m_missing = Missing{m_ssid.trimmed().isEmpty(), m_password.trimmed().isEmpty(), m_name.trimmed().isEmpty()};
  if (m_missing.any()) {
    m_error.reset();
    Q_EMIT changed();
    co_return;
  }
  if (m_bleSupported) {
    bool goOn = false;
    if (m_ports.confirmInsecure) {
      const bool answer = co_await m_ports.confirmInsecure();
      goOn = answer;
    }
    if (!self) co_return;
    if (!goOn) {
      if (m_ports.push) m_ports.push(QStringLiteral("/dashboard/discover"));
      co_return;
    }
  }
  m_busy = true;
  m_error.reset();
  Q_EMIT changed();
  try {
    co_await registerDevice();
  } catch (const std::exception& e) {
    if (self) {
      const QString text = failureText(e);
      show(AppLocalizations::of(this).text(tx::devicesRegistrationFailed, text));
      m_error = text;
    }
  }
  if (!self) co_return;
  m_busy = false;
  Q_EMIT changed();
}

QCoro::Task<> AddDeviceController::registerDevice() {
  QPointer<AddDeviceController> self(this);
  const QString ssid = m_ssid.trimmed();
  const QString name = m_name.trimmed();
  const QString password = m_password;
  if (ssid.isEmpty() || password.trimmed().isEmpty() || name.isEmpty())
    throw FormFailure(AppLocalizations::of(this).text(tx::devicesAddFillAllFields));

  // A network the store could not keep is asked for again next time; the device is added either way.
  if (m_saveNetwork) (void)co_await SavedNetworksService::save(withoutQuotes(ssid), password);
  if (!self) co_return;

  const AuthSession session = co_await AuthStorage::read();
  const QString userId = session.userId.value_or(QString());
  if (!self) co_return;
  const std::optional<CompanyScope> company = companyScope();
  const QString typeName = DeviceTypes::name(m_type);

  const std::optional<PendingDeviceRegistration> earlier =
      co_await PendingDeviceRegistrationStore::claimFor(typeName, userId);
  if (!self) co_return;

  DeviceRegistrationRequest request;
  request.deviceName = name;
  request.deviceType = typeName;
  if (earlier) {
    request.replacesDeviceId = earlier->deviceId;
    request.replacesDeviceToken = earlier->deviceToken;
  }
  if (company) request.spaceId = company->id;
  request.userId = userId;
  request.wifiSsid = ssid;
  const RegisteredDevice registered = co_await DeviceSettingsApi::registerDevice(request);
  if (!self) co_return;
  // Without an identity the device could neither be configured nor deleted again.
  if (registered.deviceId.isEmpty() || registered.deviceToken.isEmpty())
    throw ApiException(std::nullopt, QStringLiteral("Unexpected response shape"));

  const PendingDeviceRegistration pending{userId, typeName, registered.deviceId, registered.deviceToken,
                                          Clock::instance().nowUtc().toUTC()};
  co_await PendingDeviceRegistrationStore::remember(pending);
  if (!self) co_return;
  if (company && !registered.spaceClaim.isEmpty()) show(AppLocalizations::of(this).text(tx::devicesRegisteredButNotCompanys));

  if (m_groupId) {
    try {
      co_await DeviceGroupService::assignDevice(*m_groupId, registered.deviceId);
    } catch (const std::exception&) {
      // The device works ungrouped; the groups manager can file it later.
    }
    if (!self) co_return;
  }

  ProvisionArguments next;
  next.deviceId = registered.deviceId;
  next.deviceToken = registered.deviceToken;
  next.deviceName = name;
  next.deviceType = typeName;
  next.wifiSsid = ssid;
  next.wifiPass = password;
  next.localIp = QString::fromLatin1(hotspotAddress);
  if (m_ports.replace) m_ports.replace(QString::fromLatin1(provisionRoute), next.toRoute());
}
