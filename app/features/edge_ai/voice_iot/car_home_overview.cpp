/*
 * Builds what the car shows and speaks about the home. homeOverview and homeSummary first count
 * devices and sockets, then have loadClimate fetch the signed-in user's sensor records, which
 * sensorRow flattens into maps with fixed keys. The averaging, the detail texts and
 * buildHomeOverview work on those maps alone, without any request. A missing reading travels as an
 * invalid QVariant, not as zero, which keeps it out of averages and alerts and makes it show as
 * "No data".
 */
#include "features/edge_ai/voice_iot/car_home_overview.h"

#include "core/local_ai/iot_command_service.h"
#include "core/observability/app_errors.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"

#include <initializer_list>

QVariantMap HomeOverview::toMap() const {
  return {{QStringLiteral("rows"), rows}, {QStringLiteral("alerts"), alerts}, {QStringLiteral("spoken"), spoken}};
}

namespace CarHome {

namespace {

// The first of the keys present with a value.
QJsonValue carFirst(const QJsonObject& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = record.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  // Undefined rather than null, so that sensorRow can tell an absent value from a present one;
  // carText and carAsDouble turn it into an empty text and nullopt.
  return QJsonValue(QJsonValue::Undefined);
}

// Arrays, objects and an undefined value give an empty text.
QString carText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

// Gives an invalid QVariant when there is no number, so a sensor that has not measured differs
// from one that measured 0.
QVariant carReading(const QJsonObject& record, std::initializer_list<const char*> keys) {
  const std::optional<double> v = carAsDouble(carFirst(record, keys));
  return v ? QVariant(*v) : QVariant();
}

// Accepts integer types besides double, since a row need not come from sensorRow, which stores
// doubles. Texts and booleans are no readings, even where QVariant could convert them.
std::optional<double> carRowReading(const QVariantMap& row, const char* key) {
  const QVariant v = row.value(QLatin1String(key));
  if (!v.isValid() || v.isNull()) return std::nullopt;
  const int type = v.typeId();
  if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Float)
    return std::nullopt;
  return v.toDouble();
}

QString carFixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Averages over the sensors that have a temperature, not over all: 20, none and 23 give 43 / 2 =
// 21.5. Without any it gives nullopt, which also avoids dividing by zero. The "alive" flag plays
// no part.
std::optional<double> carAverage(const QVariantList& sensors) {
  double sum = 0;
  int count = 0;
  for (const QVariant& s : sensors)
    if (const auto t = carRowReading(s.toMap(), "tempC")) {
      sum += *t;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / count;
}

// A name of blanks alone counts as missing and gives the fallback.
QString carRowName(const QVariantMap& row, const QString& fallback) {
  const QString name = row.value(QStringLiteral("name")).toString().trimmed();
  return name.isEmpty() ? fallback : name;
}

// Mixes two units: `connected` and `offline` count devices, `total` and `on` count sockets. One
// reachable device with three sockets, one of them on, gives connected 1, offline 0, total 3, on
// 1.
struct CarCounts {
  int connected = 0;
  int offline = 0;
  int total = 0;
  int on = 0;
};

QCoro::Task<CarCounts> carCountDevices() {
  IotCommandService& iot = IotCommandService::instance();
  co_await iot.loadDevices(true);
  CarCounts c;
  for (const ExtensionModel& device : IotCommandService::instance().devices()) {
    if (device.isAlive)
      ++c.connected;
    else
      ++c.offline;
    // Sockets of an unreachable device are counted too, with the status last held for them.
    for (const SocketModel& socket : device.sockets) {
      ++c.total;
      if (socket.status) ++c.on;
    }
  }
  co_return c;
}

}  // namespace

// Takes JSON numbers only; a number written as text, such as "21.5", counts as no reading.
std::optional<double> carAsDouble(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble();
  return std::nullopt;
}

// The type is matched by substring in lower case and the first hit wins, so the order matters:
// "Smoke/CO2" is "smoke". A missing or unknown type falls through to "temperature".
QString sensorKind(const QJsonObject& record) {
  const QString type = carText(carFirst(record, {"type", "Type", "sensorType", "SensorType"})).toLower();
  if (type.contains(u"smoke")) return QStringLiteral("smoke");
  if (type.contains(u"co2")) return QStringLiteral("co2");
  if (type.contains(u"gas")) return QStringLiteral("gas");
  if (type.contains(u"air")) return QStringLiteral("air");
  if (type.contains(u"humid")) return QStringLiteral("humidity");
  return QStringLiteral("temperature");
}

// Field names are tried in camelCase first and then in PascalCase. Each key is inserted even when
// the record has no value for it, so the rows have the same shape.
QVariantMap sensorRow(const QJsonObject& record) {
  QVariantMap row;
  row.insert(QStringLiteral("id"), carText(carFirst(record, {"id", "Id"})));
  row.insert(QStringLiteral("name"), carText(carFirst(record, {"temperatureName", "TemperatureName", "name", "Name"})));
  row.insert(QStringLiteral("tempC"), carReading(record, {"lastTemperatureC", "LastTemperatureC"}));
  row.insert(QStringLiteral("humidity"), carReading(record, {"lastHumidityPercent", "LastHumidityPercent"}));
  row.insert(QStringLiteral("airQuality"),
             carReading(record, {"lastAirQuality", "LastAirQuality", "airQualityIndex", "AirQualityIndex"}));
  row.insert(QStringLiteral("gas"), carReading(record, {"lastGasPpm", "LastGasPpm"}));
  row.insert(QStringLiteral("smoke"), carReading(record, {"lastSmokePpm", "LastSmokePpm"}));
  row.insert(QStringLiteral("co2"), carReading(record, {"lastCo2Ppm", "LastCo2Ppm"}));
  row.insert(QStringLiteral("kind"), sensorKind(record));
  row.insert(QStringLiteral("icon"), carText(carFirst(record, {"icon", "Icon"})));
  const QJsonValue alive = carFirst(record, {"isAlive", "IsAlive", "isActive", "IsActive"});
  // A record that says nothing about it counts as alive; a value that is present must be the
  // boolean true, so the number 1 gives false.
  row.insert(QStringLiteral("alive"), alive.isUndefined() ? true : (alive.isBool() && alive.toBool()));
  return row;
}

QString sensorDetail(const QVariantMap& row) {
  const QVariant alive = row.value(QStringLiteral("alive"));
  // Checked first, so an offline sensor does not show an old reading. A row without the flag is
  // treated as online.
  if (alive.typeId() == QMetaType::Bool && !alive.toBool()) return QStringLiteral("Offline");
  QString kind = row.value(QStringLiteral("kind")).toString();
  // For rows that carry no kind: it is worked out from the row's own type fields, and ends as
  // "temperature" if there are none.
  if (kind.isEmpty()) kind = sensorKind(QJsonObject::fromVariantMap(row));
  const QString none = QStringLiteral("No data");
  const auto reading = [&row, &none](const char* key, const char* unit) {
    const auto v = carRowReading(row, key);
    // Whole numbers are enough for these kinds: 412.6 with the CO₂ unit reads "413 ppm CO₂". The
    // units are UTF-8 literals, hence fromUtf8.
    return v ? carFixed(*v, 0) + QString::fromUtf8(unit) : none;
  };
  if (kind == u"smoke") return reading("smoke", " ppm smoke");
  if (kind == u"gas") return reading("gas", " ppm gas");
  if (kind == u"co2") return reading("co2", " ppm CO₂");
  if (kind == u"air") return reading("airQuality", " AQI");
  if (kind == u"humidity") return reading("humidity", "% humidity");
  // Temperature is the remaining case, and humidity is only an addition to it: 21.46 and 40.2 give
  // "21.5°C · 40% RH", while humidity without a temperature gives "No data".
  const auto t = carRowReading(row, "tempC");
  if (!t) return none;
  QString text = carFixed(*t, 1) + QStringLiteral("°C");
  if (const auto h = carRowReading(row, "humidity")) text += QStringLiteral(" · ") + carFixed(*h, 0) + QStringLiteral("% RH");
  return text;
}

// Works from its arguments alone. Three of them are plain ints, with `offline` and `on` side by
// side and `total` last, so a swapped pair would still compile; check the order when calling.
HomeOverview buildHomeOverview(int offline, int on, const QVariantList& sensors, int total) {
  HomeOverview o;
  const std::optional<double> average = carAverage(sensors);
  const auto row = [](const QString& title, const QString& detail) {
    return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("detail"), detail}};
  };
  o.rows.append(row(QStringLiteral("Sockets"), total == 0 ? QStringLiteral("No devices")
                                                           : QStringLiteral("%1 on · %2 off · %3 total")
                                                                 .arg(on)
                                                                 .arg(total - on)
                                                                 .arg(total)));
  const QString plural = offline == 1 ? QString() : QStringLiteral("s");
  if (offline > 0) o.rows.append(row(QStringLiteral("Offline"), QStringLiteral("%1 device%2 unreachable").arg(offline).arg(plural)));
  if (average) o.rows.append(row(QStringLiteral("Average"), carFixed(*average, 1) + QStringLiteral("°C")));
  // Only the first four sensors get a row, to keep the list short. The loop below goes through all
  // of them, so smoke at a fifth sensor still raises an alert.
  for (qsizetype i = 0; i < sensors.size() && i < 4; ++i) {
    const QVariantMap s = sensors.at(i).toMap();
    o.rows.append(row(carRowName(s, QStringLiteral("Sensor")), sensorDetail(s)));
  }
  for (const QVariant& v : sensors) {
    const QVariantMap s = v.toMap();
    const QString name = carRowName(s, QStringLiteral("A sensor"));
    // A missing reading counts as 0 and raises nothing; a reading above 0 is enough for an alert.
    // One sensor can raise both.
    if (carRowReading(s, "smoke").value_or(0) > 0) o.alerts.append(name + QStringLiteral(" detected smoke"));
    if (carRowReading(s, "gas").value_or(0) > 0) o.alerts.append(name + QStringLiteral(" detected gas"));
  }
  if (offline > 0) o.alerts.append(QStringLiteral("%1 device%2 offline").arg(offline).arg(plural));
  // With 2 of 5 sockets on, an average of 21.5 and one device offline this becomes "2 of 5 sockets
  // on, average 21.5 degrees, 1 device offline".
  QStringList parts;
  if (total > 0) parts.append(QStringLiteral("%1 of %2 sockets on").arg(on).arg(total));
  if (average) parts.append(QStringLiteral("average %1 degrees").arg(carFixed(*average, 1)));
  if (!o.alerts.isEmpty()) parts.append(o.alerts.join(QStringLiteral("; ")));
  // Used when there are no sockets, no average and no alerts; a lone temperature sensor is enough
  // to avoid it.
  o.spoken = parts.isEmpty() ? QStringLiteral("No devices found on your account.") : parts.join(QStringLiteral(", "));
  return o;
}

// Takes device counts, not socket counts: 2 and 0 give "All 2 devices connected", 0 and 1 "1
// device offline", 2 and 1 "2 connected · 1 offline".
QString carConnectivitySummary(int connected, int offline) {
  // Has to come first: with no devices the next test would match and say "All 0 devices
  // connected".
  if (connected + offline < 1) return QStringLiteral("No devices");
  if (offline == 0)
    return QStringLiteral("All %1 %2 connected").arg(connected).arg(connected == 1 ? QStringLiteral("device") : QStringLiteral("devices"));
  if (connected == 0)
    return QStringLiteral("%1 %2 offline").arg(offline).arg(offline == 1 ? QStringLiteral("device") : QStringLiteral("devices"));
  return QStringLiteral("%1 connected · %2 offline").arg(connected).arg(offline);
}

// These words are also compared in code: homeSummary tests for "lan", so a change here must be
// made there too.
QString connMode() {
  try {
    switch (ConnectivityController::instance().mode()) {
      case ConnMode::online:
        return QStringLiteral("online");
      case ConnMode::localOnly:
        return QStringLiteral("lan");
      case ConnMode::offline:
        return QStringLiteral("offline");
    }
  } catch (...) {
    // A controller that cannot be read is taken as online, as start-up assumes.
    return QStringLiteral("online");
  }
  // Reached when the mode is none of the three cases; the answer is then the same as for an
  // unreadable controller.
  return QStringLiteral("online");
}

QCoro::Task<QVariantList> loadClimate() {
  QVariantList rows;
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) co_return rows;
    const QList<QJsonObject> records = co_await ApiClient::getTemperaturesByUser(userId);
    for (const QJsonObject& record : records) rows.append(sensorRow(record));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("car.loadClimate"));
    // Drops rows converted before the failure, so the caller gets the full list or an empty one.
    // An empty list can therefore mean no user, no sensors or a failed request.
    rows.clear();
  }
  co_return rows;
}

// Counting comes before the sensors, one after the other. A failed sensor request only leaves the
// sensor rows out, whereas an exception from loading the devices passes through to the caller.
QCoro::Task<QVariantMap> homeOverview() {
  const CarCounts c = co_await carCountDevices();
  const QVariantList sensors = co_await loadClimate();
  QVariantMap map = buildHomeOverview(c.offline, c.on, sensors, c.total).toMap();
  map.insert(QStringLiteral("connectivity"), connMode());
  co_return map;
}

QCoro::Task<QVariantMap> homeSummary() {
  const CarCounts c = co_await carCountDevices();
  const QVariantList sensors = co_await loadClimate();
  const std::optional<double> average = carAverage(sensors);
  const QString mode = connMode();
  QStringList parts;
  if (c.total > 0)
    parts.append(QStringLiteral("%1 of %2 %3 on").arg(c.on).arg(c.total).arg(c.total == 1 ? QStringLiteral("socket") : QStringLiteral("sockets")));
  if (average) parts.append(QStringLiteral("average %1 degrees").arg(carFixed(*average, 1)));
  // Said only when no socket was counted; with sockets present, the mode is still found under
  // "connectivity".
  if (mode == u"lan" && c.total == 0) parts.append(QStringLiteral("LAN only — cloud offline"));
  QVariantMap map;
  map.insert(QStringLiteral("spoken"), parts.isEmpty() ? QStringLiteral("No devices found on your account.") : parts.join(QStringLiteral(", ")));
  map.insert(QStringLiteral("devicesOn"), c.on);
  map.insert(QStringLiteral("devicesTotal"), c.total);
  // The key stays in the map without an average, holding an invalid value instead of a misleading
  // 0.
  map.insert(QStringLiteral("avgTempC"), average ? QVariant(*average) : QVariant());
  map.insert(QStringLiteral("devicesConnected"), c.connected);
  map.insert(QStringLiteral("devicesOffline"), c.offline);
  map.insert(QStringLiteral("connectivitySummary"), carConnectivitySummary(c.connected, c.offline));
  map.insert(QStringLiteral("connectivity"), mode);
  co_return map;
}

}  // namespace CarHome
