/*
 * Turns two backend answers into one EnergyAnalytics: the user's devices supply names, the usage
 * rows supply readings. load() reads the session, fetches the devices and collects their names,
 * then fetches the window's rows and moves everything into an immutable shared result. The two
 * requests are treated differently: a failed name request is swallowed, a failed row request
 * reaches the caller as an exception.
 */
#include "features/energy/data/energy_repository.h"

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_read.h"
#include "features/energy/data/energy_usage_rows.h"

#include <QJsonValue>

namespace {

// The text of the first key holding something other than null; empty when none.
QString firstText(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  // The first non-null key decides, even when its value yields no text; later keys are not tried
  // then. With "deviceId" null and "id" "a1" the result is "a1".
  for (QStringView key : keys) {
    const QJsonValue v = obj.value(key);
    if (v.isNull() || v.isUndefined()) continue;
    return JsonRead::optString(v).value_or(QString());
  }
  return {};
}

}  // namespace

void EnergyRepository::readNames(const QList<QJsonObject>& devices, Names& names) {
  for (const QJsonObject& device : devices) {
    const QString id = firstText(device, {u"deviceId", u"id", u"DeviceId", u"Id"});
    if (id.isEmpty()) continue;
    const QString name = firstText(device, {u"deviceName", u"DeviceName"});
    if (!name.isEmpty()) names.devices.insert(id, name);
    QJsonValue sockets = device.value(QLatin1String("sockets"));
    // An empty "sockets" list is kept; only a missing or null one gives way to "Sockets".
    if (sockets.isUndefined() || sockets.isNull()) sockets = device.value(QLatin1String("Sockets"));
    for (const QJsonValue& s : sockets.toArray()) {
      if (!s.isObject()) continue;
      const QJsonObject socket = s.toObject();
      const QString socketId = firstText(socket, {u"id", u"socketId", u"Id", u"SocketId"});
      const QString socketName = firstText(socket, {u"name", u"Name", u"socketName", u"SocketName"});
      // The device id is part of the key, so socket "2" of two devices keeps two names.
      if (!socketId.isEmpty() && !socketName.isEmpty()) names.sockets.insert(energySocketKey(id, socketId), socketName);
    }
  }
}

QList<EnergyReading> EnergyRepository::readingsFrom(const QJsonArray& rows) {
  QList<EnergyReading> readings;
  readings.reserve(rows.size());
  for (const QJsonValue& v : rows) {
    if (!v.isObject()) continue;
    const EnergyUsageRow row = EnergyUsageRows::read(v.toObject());
    // Power is tested for presence, not for size: a reading of 0 W is kept.
    if (!row.time || !row.power || row.deviceId.isEmpty() || row.socketId.isEmpty()) continue;
    readings.append({row.deviceId, row.socketId, *row.power, *row.time});
  }
  return readings;
}

QCoro::Task<EnergyAnalyticsPtr> EnergyRepository::load(std::chrono::seconds window) const {
  // Fixed before the awaits, so slow requests do not move the window.
  const QDateTime to = Clock::instance().nowUtc();
  const QDateTime from = to.addSecs(-window.count());
  const AuthSession session = co_await AuthStorage::read();
  const QString userId = session.userId.value_or(QString());

  Names names;
  try {
    const QList<QJsonObject> devices = co_await ApiClient::getExtensionsByUser(userId);
    readNames(devices, names);
  } catch (const std::exception&) {
    // Names fall back to ids.
  }

  // Readings that could not be fetched are a failed load, not "no readings":
  // the caller keeps what it showed.
  const QJsonArray rows = co_await EnergyUsageRows::fetch(EnergyUsageRows::windowQuery(userId, from, to));
  QList<EnergyReading> readings = readingsFrom(rows);
  co_return std::make_shared<const EnergyAnalytics>(std::move(readings), std::move(names.devices),
                                                    std::move(names.sockets));
}
