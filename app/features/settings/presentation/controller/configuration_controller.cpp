/*
 * Loads the user's devices, pings them over the LAN and sends the reset request to the set-up
 * access point. A successful load publishes the list, then starts one ping pass and the repeating
 * timer, and later passes work on the list that the newest load left. Returning from a pushed
 * route loads again. The outside world is reached partly through ports that the constructor
 * completes with defaults. After a wait, members are touched only once a QPointer shows that the
 * controller still exists.
 */
#include "features/settings/presentation/controller/configuration_controller.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_device_client.h"
#include "core/services/lan/lan_http.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/device_reach_rule.h"
#include "features/settings/data/configuration_families.h"
#include "l10n/keys/settings.h"
#include "platform/network_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <exception>
#include <vector>

namespace {

// A JSON value as text: a string as it is, anything else as JSON.
QString configValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isNull()) return QStringLiteral("null");
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  // Fifteen significant digits keep usual decimals short: 3.0 becomes "3" and 0.1 stays "0.1".
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  // QJsonDocument holds only an array or an object, which is why the scalars are answered above.
  // An undefined value would come out as "{}", so the caller filters it first.
  const QByteArray json = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json);
}

QString configFailureText(const std::exception& e) {
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) return api->toString();
  return QString::fromUtf8(e.what());
}

}  // namespace

ConfigurationController::ConfigurationController(ConfigurationPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  // Filling the empty ports here lets the methods call them without a check. A missing
  // confirmReset answers false, so no reset is ever sent without a confirmation port.
  if (!m_ports.wifiName) m_ports.wifiName = [] { return NetworkInfo::instance().wifiName(); };
  if (!m_ports.online) m_ports.online = [] { return ConnectivityController::instance().mode() == ConnMode::online; };
  if (!m_ports.confirmReset) m_ports.confirmReset = []() -> QCoro::Task<bool> { co_return false; };
  if (!m_ports.showMessage) m_ports.showMessage = [](const QString&) {};
  if (!m_ports.pushRoute) m_ports.pushRoute = [](QString, QVariantMap) -> QCoro::Task<> { co_return; };
  if (!m_ports.fetch) m_ports.fetch = [](QString userId) { return ConfigurationFamilies::fetch(std::move(userId)); };
}

ConfigurationController::~ConfigurationController() = default;

// Pairs the change with its signal, so listeners see the fields of one change together, such as
// the error set and loading ended.
void ConfigurationController::setState(const std::function<void()>& change) {
  change();
  Q_EMIT changed();
}

QCoro::Task<> ConfigurationController::load() {
  QPointer<ConfigurationController> self(this);
  // With two loads running as 1 and 2, the answer of 1 finds m_generation at 2 and leaves list,
  // error and loading mark to 2.
  const quint64 generation = ++m_generation;
  setState([this] {
    m_loading = true;
    m_error.reset();
  });
  bool failed = false;
  QString failure;
  QList<ConfigDevice> devices;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());
    // An empty id keeps the one known before, since tapArguments compares owners against it.
    if (!userId.isEmpty() && generation == m_generation) m_userId = userId;
    const ConfigFamilies families = co_await m_ports.fetch(userId);
    if (!self) co_return;
    devices = ConfigurationDevices::merge(families, userId);
  } catch (const std::exception& e) {
    // Only noted here, so that the generation check below drops an overtaken failure just as it
    // drops an overtaken answer.
    failed = true;
    failure = configFailureText(e);
  }
  // Overtaken by a newer load: that one decides what the page shows.
  if (!self || generation != m_generation) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (failed) {
    // The device list is left alone, so devices from an earlier load stay available beside the
    // error.
    setState([&] {
      m_error = failure.contains(QLatin1String("Network")) ? t.text(tx::settingsErrorNoInternet) : t.text(tx::settingsErrorLoadDevices);
      m_loading = false;
    });
    co_return;
  }
  setState([&] {
    m_devices = std::move(devices);
    m_loading = false;
  });
  // Not awaited: load() completes without waiting for devices that may each use up their timeout.
  fireAndForget(pingAll(), QStringLiteral("configuration.ping"));
  startPingLoop();
}

QCoro::Task<> ConfigurationController::pingAll() {
  if (m_pinging || m_devices.isEmpty()) co_return;
  QPointer<ConfigurationController> self(this);
  m_pinging = true;
  ++m_pingPasses;
  // A copy, because a load can replace m_devices while a request is awaited, which would
  // invalidate the loop.
  const QList<ConfigDevice> devices = m_devices;
  QList<std::pair<QString, bool>> outcomes;
  for (const ConfigDevice& device : devices) {
    // A device without a usable ping address counts as unreachable at once and costs no request.
    const std::optional<QUrl> url = LanDeviceClient::pingUrl(device.localIP);
    if (!url) {
      outcomes.append({device.id, false});
      continue;
    }
    LanHttpRequest request;
    request.url = *url;
    // All three limits are 3 s. As devices are asked one after another, five silent ones can take
    // about 15 s, longer than the 10 s timer period.
    request.firstByte = pingTimeout;
    request.afterFirstByte = pingTimeout;
    request.whole = pingTimeout;
    request.maxAnswerBytes = 4096;
    bool answered = false;
    try {
      const LanHttpAnswer answer = co_await LanHttp::get(std::move(request));
      // Any 2xx status counts as reachable, 204 for example, while a 404 does not, although
      // something answered.
      answered = answer.status >= 200 && answer.status <= 299;
    } catch (const LanHttpError&) {
      // No answer in time, or none at all: the device is not reachable on the LAN.
      answered = false;
    }
    if (!self) co_return;
    outcomes.append({device.id, answered});
  }
  m_pinging = false;
  // Applied in one go at the end, so the page never shows half a pass.
  applyPingResults(m_pingResults, outcomes);
  Q_EMIT pingsChanged();
}

void ConfigurationController::applyPingResults(QHash<QString, bool>& results,
                                               const QList<std::pair<QString, bool>>& outcomes) {
  // Overwrites the ids of this pass and keeps the others: {a: true, b: true} with the outcome (a,
  // false) becomes {a: false, b: true}.
  for (const auto& [id, reachable] : outcomes) results.insert(id, reachable);
}

void ConfigurationController::startPingLoop() {
  // Every successful load calls this, so the check keeps a single timer running and its rhythm
  // undisturbed.
  if (m_pingTimer.isActive()) return;
  QPointer<ConfigurationController> self(this);
  m_pingTimer = Clock::instance().startTimer(pingPeriod, true, this, [self] {
    // A pass still running takes this tick.
    if (self && !self->m_pinging) fireAndForget(self->pingAll(), QStringLiteral("configuration.ping"));
  });
}

QUrl ConfigurationController::resetUrl() {
  const QString base =
      BuildSettings::instance().string(QString::fromLatin1(accessPointSetting), QString::fromLatin1(defaultAccessPoint));
  QUrl url(base.trimmed());
  // setPath replaces the whole path, so a configured base ending in "/x" still leads to
  // "/resetfactory" at the root.
  url.setPath(QStringLiteral("/resetfactory"));
  return url;
}

QString ConfigurationController::resetMessage(int status, const QByteArray& body, const AppLocalizations& t) {
  // The raw body is the fallback text, replaced when the body is a JSON object with a "message".
  // Status 200 with {"message":"ok"} gives "ok", 200 with an empty body gives the success text,
  // and 500 with an empty body gives the failure text with "500" in it.
  QString message = QString::fromUtf8(body);
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (doc.isObject()) {
    const QJsonValue m = doc.object().value(QStringLiteral("message"));
    if (!m.isUndefined()) message = configValueText(m);
  }
  if (status < 200 || status > 299)
    return t.text(tx::settingsRequestFailed, message.isEmpty() ? QVariant(QString::number(status)) : QVariant(message));
  return message.isEmpty() ? t.text(tx::settingsDeviceResetSuccess) : message;
}

QCoro::Task<> ConfigurationController::deleteConnectedDeviceViaWifi() {
  if (m_deleting) co_return;
  QPointer<ConfigurationController> self(this);
  const bool confirmed = co_await m_ports.confirmReset();
  if (!self || !confirmed) co_return;
  m_deleting = true;
  Q_EMIT deletingChanged();
  const AppLocalizations& t = AppLocalizations::of(this);
  // Whatever answers at the access point's address on another network is not the device.
  const std::optional<QString> wifi = co_await m_ports.wifiName();
  if (!self) co_return;
  const QUrl url = resetUrl();
  // The name is trimmed and lower-cased before its prefix is compared. An unknown name does not
  // stop the reset; then only the address check below decides.
  if (wifi && !wifi->trimmed().toLower().startsWith(QLatin1String("halvix"))) {
    m_ports.showMessage(t.text(tx::settingsRequestFailed, QString::fromLatin1(notOnDeviceWifi)));
  } else if (!url.isValid() || url.scheme() != QLatin1String("http") || !LanDeviceClient::isPrivateHost(url.authority())) {
    m_ports.showMessage(t.text(tx::settingsRequestFailed, QStringLiteral("the device address is not on the local network")));
  } else {
    LanHttpRequest request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    // An empty JSON object, to match the declared content type.
    request.body = "{}";
    request.firstByte = resetTimeout;
    request.afterFirstByte = resetTimeout;
    request.whole = resetTimeout;
    QString text;
    try {
      const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));
      text = resetMessage(answer.status, answer.body, t);
    } catch (const LanHttpError& e) {
      // The error becomes a message instead of leaving the coroutine, so the deleting mark below
      // is still taken back.
      text = t.text(tx::settingsRequestFailed, QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    m_ports.showMessage(text);
  }
  m_deleting = false;
  Q_EMIT deletingChanged();
}

DeviceReach ConfigurationController::reachOf(const ConfigDevice& device) const {
  // Combines the cloud path, the device's own alive flag and its LAN address; the ping results
  // play no part here.
  return deviceReachFrom(m_ports.online(), device.isAlive, device.localIP);
}

QVariantMap ConfigurationController::tapArguments(const ConfigDevice& device) const {
  // A device that names no owner counts as the user's own.
  const bool owner = device.userId.isEmpty() || device.userId == m_userId;
  return {{QStringLiteral("deviceId"), device.id},
          {QStringLiteral("deviceType"), device.type},
          {QStringLiteral("deviceName"), device.name},
          {QStringLiteral("isOwner"), owner}};
}

// The device is taken by value because the coroutine outlives the call, and a reload may replace
// the list it came from.
QCoro::Task<> ConfigurationController::openDevice(ConfigDevice device) {
  QPointer<ConfigurationController> self(this);
  const QVariantMap arguments = tapArguments(device);
  const QString route = QStringLiteral("/dashboard/device-config");
  co_await m_ports.pushRoute(route, arguments);
  // The opened page may have changed the device, so the list is fetched again once the route
  // returns.
  if (self) co_await load();
}

QCoro::Task<> ConfigurationController::openAddDevice() {
  QPointer<ConfigurationController> self(this);
  const QVariantMap none;
  const QString route = QStringLiteral("/dashboard/adddevice");
  co_await m_ports.pushRoute(route, none);
  if (self) co_await load();
}
