#include "features/devices/presentation/controller/firmware_update_controller.h"

#include "core/services/lan/lan_device_client.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/models/extension_model.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_control_api.h"
#include "features/devices/services/firmware_download.h"
#include "l10n/keys/devices.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>

#include <cmath>
#include <exception>

namespace {

// Clears the page's busy flag on every way out, while the controller lives.
class BusyScope {
public:
  explicit BusyScope(FirmwareUpdateController* owner) : m_owner(owner) { m_owner->context().markBusy(true); }
  ~BusyScope() { release(); }
  void release() {
    if (m_owner) m_owner->context().markBusy(false);
    m_owner.clear();
  }

private:
  QPointer<FirmwareUpdateController> m_owner;
};

}  // namespace

FirmwareUpdateController::FirmwareUpdateController(DeviceConfigCardContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)) {}

QList<FirmwareVersion> FirmwareUpdateController::parseVersions(const std::optional<QJsonObject>& data) {
  QList<FirmwareVersion> out;
  if (!data) return out;
  QJsonValue list;
  for (const char* key : {"value", "data", "items", "Items", "versions", "Versions"}) {
    const QString name = QString::fromLatin1(key);
    if (data->contains(name)) {
      list = data->value(name);
      break;
    }
  }
  if (!list.isArray()) return out;
  auto text = [](const QJsonObject& o, const char* camel, const char* pascal) {
    const QJsonValue v = o.contains(QLatin1String(camel)) ? o.value(QLatin1String(camel)) : o.value(QLatin1String(pascal));
    return JsonRead::optString(v).value_or(QString());
  };
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) continue;
    const QJsonObject o = v.toObject();
    FirmwareVersion version{text(o, "id", "Id"), text(o, "frameworkVersion", "FrameworkVersion"),
                            text(o, "hardwareDeviceType", "HardwareDeviceType")};
    if (!version.frameworkVersion.isEmpty()) out.append(version);
  }
  return out;
}

QList<FirmwareVersion> FirmwareUpdateController::versionsToOffer(const QList<FirmwareVersion>& versions,
                                                                 const QString& kindWord) {
  const QString kind = kindWord.toLower();
  QList<FirmwareVersion> matching;
  for (const FirmwareVersion& v : versions) {
    const QString type = v.hardwareDeviceType.toLower();
    if (type.isEmpty() || type == kind) matching.append(v);
  }
  return matching.isEmpty() ? versions : matching;
}

FirmwarePickerModel FirmwareUpdateController::pickerModel(const QList<FirmwareVersion>& versions,
                                                          const QString& installed) {
  FirmwarePickerModel model;
  model.installed = installed.trimmed();
  for (const FirmwareVersion& v : versions) {
    if (model.versions.contains(v.frameworkVersion)) continue;
    model.versions.append(v.frameworkVersion);
    model.labels.append(v.hardwareDeviceType.isEmpty() ? v.frameworkVersion
                                                       : v.frameworkVersion + QStringLiteral(" · ") + v.hardwareDeviceType);
  }
  const qsizetype at = model.versions.indexOf(model.installed);
  model.initial = at >= 0 ? static_cast<int>(at) : 0;
  return model;
}

QString FirmwareUpdateController::uploadingText(qsizetype bytes) {
  const auto kb = static_cast<qint64>(std::floor(static_cast<double>(bytes) / 1024.0 + 0.5));
  return QStringLiteral("Uploading %1 KB to the device over WiFi…").arg(kb);
}

QCoro::Task<std::optional<QList<FirmwareVersion>>> FirmwareUpdateController::loadVersions() {
  try {
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    const ApiResponse response = co_await DeviceControlApi::firmwareVersions(userId.value_or(QString()));
    co_return parseVersions(response.data);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> FirmwareUpdateController::chooseVersion(
    std::optional<QList<FirmwareVersion>> versions, QString listFailedText) {
  if (!versions) {
    m_context.show(listFailedText);
    co_return std::nullopt;
  }
  const QList<FirmwareVersion> offered = versionsToOffer(*versions, m_context.kindWord);
  if (offered.isEmpty()) {
    m_context.show(AppLocalizations::of(this).text(tx::devicesConfigNoFirmware));
    co_return std::nullopt;
  }
  if (!m_picker) co_return std::nullopt;
  const Picker picker = m_picker;
  const FirmwarePickerModel model = pickerModel(offered, m_context.recordText(QStringLiteral("frameworkVersion")));
  const std::optional<QString> chosen = co_await picker(model);
  if (!chosen || chosen->isEmpty()) co_return std::nullopt;
  co_return chosen;
}

QCoro::Task<bool> FirmwareUpdateController::confirm(QString title, QString body) {
  if (!m_context.confirm) co_return false;
  const auto ask = m_context.confirm;
  const bool confirmed = co_await ask(title, body);
  co_return confirmed;
}

QCoro::Task<> FirmwareUpdateController::updateFirmware() {
  if (m_context.deviceId.isEmpty()) co_return;
  QPointer<FirmwareUpdateController> self(this);

  std::optional<QList<FirmwareVersion>> versions;
  {
    BusyScope busy(this);
    versions = co_await loadVersions();
  }
  if (!self) co_return;
  // A failed request is not an empty list: say so.
  const QString listFailed = AppLocalizations::of(this).text(tx::devicesConfigFirmwareListFailed);
  const std::optional<QString> chosen = co_await chooseVersion(versions, listFailed);
  if (!self || !chosen) co_return;
  const QString version = *chosen;

  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString title = texts.text(tx::devicesConfigUpdateFirmwareTitle);
  const QString body = texts.text(tx::devicesConfigUpdateFirmwareBody, m_context.deviceTitle, version);
  const bool confirmed = co_await confirm(title, body);
  if (!self || !confirmed) co_return;

  bool sent = false;
  try {
    if ((!m_context.hub || !m_context.hub->connected()) && m_context.connectHub) {
      auto connect = m_context.connectHub;
      co_await connect();
    }
    if (self && m_context.hub && m_context.hub->connected()) {
      QPointer<SignalRService> hub = m_context.hub;
      co_await hub->updateVersionRequest(m_context.deviceId, version);
      sent = true;
    }
  } catch (const std::exception&) {
    sent = false;
  }
  if (!self) co_return;
  // Without a connection the hub sends nothing: that is no request.
  const AppLocalizations& after = AppLocalizations::of(this);
  m_context.show(sent ? after.text(tx::devicesConfigUpdateRequested, version) : after.text(tx::devicesConfigUpdateSendFailed));
}

QCoro::Task<> FirmwareUpdateController::updateFromLocalNetwork() {
  if (m_context.deviceId.isEmpty()) co_return;
  const QString host = ExtensionModel::fromMap(m_context.record).localIP.value_or(QString()).trimmed();
  if (host.isEmpty()) {
    m_context.show(QStringLiteral("This device has no local network address yet."));
    co_return;
  }
  BusyScope busy(this);
  co_await runLocalUpdate(host);
}

QCoro::Task<> FirmwareUpdateController::runLocalUpdate(QString host) {
  QPointer<FirmwareUpdateController> self(this);

  const std::optional<QList<FirmwareVersion>> versions = co_await loadVersions();
  if (!self) co_return;
  const QString listFailed =
      QStringLiteral("Connect your phone to the internet to download the firmware, then retry the local update.");
  const std::optional<QString> chosen = co_await chooseVersion(versions, listFailed);
  if (!self || !chosen) co_return;
  const QString version = *chosen;

  const QString body = QStringLiteral("Download v") + version + QStringLiteral(" and install it on \"") +
                       m_context.deviceTitle + QStringLiteral("\" directly over WiFi?");
  const QString title = AppLocalizations::of(this).text(tx::devicesConfigUpdateLocalTitle);
  const bool confirmed = co_await confirm(title, body);
  if (!self || !confirmed) co_return;

  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  FirmwareDownloadResult download;
  try {
    const QUrl url = DeviceControlApi::firmwareDownloadUrl(m_context.deviceId, version, m_context.kindWord);
    download = co_await FirmwareDownload::fetch(url, session.token.value_or(QString()));
  } catch (const std::exception&) {
    download = FirmwareDownloadResult{};
    download.failure = FirmwareDownload::networkErrorText();
  }
  if (!self) co_return;
  if (!download.ok()) {
    m_context.show(download.failure);
    co_return;
  }

  m_context.show(uploadingText(download.image.size()));
  const FirmwareUploadResult result =
      co_await LanDeviceClient::instance().uploadFirmware(download.expectedSha256, download.image, host);
  if (!self) co_return;
  m_context.show(result.ok ? QStringLiteral("Update sent — the device is installing v") + version +
                                 QStringLiteral(" and will reboot.")
                           : QStringLiteral("Local update failed: ") + result.message);
}
