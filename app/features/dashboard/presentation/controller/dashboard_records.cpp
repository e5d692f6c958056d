/*
 * Converts loosely shaped backend records and cached JSON into the dashboard's value types, and
 * writes those types back to JSON. The small readers at the top absorb differences in spelling and
 * value type, and the record functions and fromMap methods build on them. DashboardCacheEntry
 * combines these pieces: toJson writes the whole entry, and fromJson reads the same keys back
 * while tolerating damaged parts. Absent values travel as JSON null, so "unknown" survives the
 * round trip and does not turn into zero or false.
 */
#include "features/dashboard/presentation/controller/dashboard_records.h"

#include "core/shared/models/device_json.h"
#include "core/shared/utils/checked_integer.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

#include <cmath>

// Liveness does not follow the rule of the other three: it is assigned even when empty. A caller
// that leaves it as nullopt resets the copy to "unknown"; to keep the old flag it must pass the
// old flag in.
TempReading TempReading::copyWith(std::optional<double> temperature, std::optional<double> humidity,
                                  std::optional<QDateTime> lastUpdate, std::optional<bool> alive) const {
  TempReading next = *this;
  if (temperature) next.temperatureC = temperature;
  if (humidity) next.humidityPercent = humidity;
  if (lastUpdate) next.lastUpdateUtc = lastUpdate;
  next.isAlive = alive;
  return next;
}

// A new reading replaces the old object whole and is not merged key by key, so a caller with a
// partial update must merge it first. Omitting the reading or the time keeps the old one.
FamilyDeviceState FamilyDeviceState::copyWith(bool alive, std::optional<QJsonObject> newReading,
                                              std::optional<QDateTime> lastUpdate) const {
  FamilyDeviceState next = *this;
  next.isAlive = alive;
  if (newReading) next.reading = std::move(*newReading);
  if (lastUpdate) next.lastUpdateUtc = lastUpdate;
  return next;
}

namespace {

// Gives ids and names one text form whether the backend sent text or a number: 42.0 becomes "42",
// 21.5 stays "21.5". Null, undefined, arrays and objects all give the empty text.
QString textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The bound keeps the cast well inside qint64 and within the whole numbers a double holds
    // exactly. Larger values, infinity and fractions take the general format below, which keeps
    // six significant digits.
    if (std::floor(d) == d && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d);
  }
  return {};
}

// For "deviceType" the keys tried are "deviceType" and then "DeviceType". The fallback applies
// only when the lookup finds nothing; a key holding empty text returns that empty text.
QString camelOrPascal(const QJsonObject& map, const QString& key, const QString& fallback = {}) {
  const QString pascal = key.left(1).toUpper() + key.mid(1);
  const QJsonValue v = DeviceJson::firstPresent(map, {key, pascal});
  return v.isUndefined() ? fallback : textOf(v);
}

// Three outcomes: true, false or not known. Numbers go through their text, so 1 is true and 0 is
// false, while 2 or "maybe" gives nullopt instead of a guess.
std::optional<bool> lenientBool(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  if (v.isNull() || v.isUndefined() || v.isArray() || v.isObject()) return std::nullopt;
  const QString t = textOf(v).toLower();
  if (t == u"true" || t == u"1" || t == u"yes" || t == u"on") return true;
  if (t == u"false" || t == u"0" || t == u"no" || t == u"off") return false;
  return std::nullopt;
}

QJsonValue textOrNull(const std::optional<QString>& s) { return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null); }

// Keeps "no value" apart from "empty value": null gives nullopt, while an empty string gives an
// engaged optional holding empty text.
std::optional<QString> textOrNone(const QJsonValue& v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return textOf(v);
}

}  // namespace

// Never fails: a record without an id gives a device whose id is empty, so a caller that needs an
// id has to check for it afterwards.
IrDevice IrDevice::fromMap(const QJsonObject& map) {
  IrDevice d;
  d.id = camelOrPascal(map, QStringLiteral("id"));
  d.label = camelOrPascal(map, QStringLiteral("label"), QStringLiteral("IR Device"));
  d.brand = camelOrPascal(map, QStringLiteral("brand"));
  d.deviceType = camelOrPascal(map, QStringLiteral("deviceType"));
  d.controllerId = camelOrPascal(map, QStringLiteral("controllerId"));
  d.userId = camelOrPascal(map, QStringLiteral("userId"));
  return d;
}

QJsonObject IrDevice::toMap() const {
  return {{"id", id},
          {"label", label},
          {"brand", brand},
          {"deviceType", deviceType},
          {"controllerId", controllerId},
          {"userId", userId}};
}

namespace DashboardRecords {

QString recordId(const QJsonObject& record) { return textOf(DeviceJson::firstPresent(record, {u"id", u"Id"})); }

bool recordAlive(const QJsonObject& record) {
  return DeviceJson::firstPresent(record, {u"isAlive", u"IsAlive", u"isActive", u"IsActive"}) == QJsonValue(true);
}

QString firstText(const QJsonObject& record, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = record.value(key);
    if (v.isNull() || v.isUndefined()) continue;
    // An array or object reads as empty text here, so the search moves on to the next key just as
    // it does for an empty string.
    const QString text = textOf(v);
    if (!text.isEmpty()) return text;
  }
  return {};
}

std::optional<QDateTime> parseTimestamp(const QJsonObject& record) {
  // Order is precedence: update times come before "last seen", then the reading and log dates, and
  // the record's own update time last. Moving a key changes which time wins in a record that
  // carries several.
  static const QStringList keys = {
      "lastUpdateUtc", "LastUpdateUtc", "lastUpdate", "LastUpdate", "lastSeenUtc", "LastSeenUtc",
      "lastSeen", "LastSeen", "lastTemperatureDate", "LastTemperatureDate", "lastLogDate", "LastLogDate",
      "lastLogCreatedDate", "LastLogCreatedDate", "updatedAt", "UpdatedAt", "updateTime", "UpdateTime"};
  for (const QString& key : keys) {
    if (!record.contains(key)) continue;
    const QJsonValue v = record.value(key);
    if (v.isString()) {
      const QString text = v.toString();
      if (text.isEmpty()) return std::nullopt;
      const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
      if (!parsed.isValid()) return std::nullopt;
      return parsed.toUTC();
    }
    if (v.isDouble()) {
      const auto whole = CheckedInteger::exact(v);
      if (!whole) return std::nullopt;
      const qint64 n = *whole;
      // The size of the number picks the unit: 1700000000000 is above 10^12 and is read as
      // milliseconds, 1700000000 is above 10^9 and is read as seconds, and both give the same
      // instant. Anything smaller falls through to no time.
      if (n > 1'000'000'000'000LL) return QDateTime::fromMSecsSinceEpoch(n, Qt::UTC);
      if (n > 1'000'000'000LL) return QDateTime::fromSecsSinceEpoch(n, Qt::UTC);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

QJsonObject lastReadingFromRecord(const QJsonObject& record) {
  QJsonObject reading;
  // QJsonObject keeps its keys sorted, not in record order; the later key of
  // two that end up equal is the one whose original spelling sorts later.
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (it.value().isNull()) continue;
    QString key = it.key();
    // "LastHumidityPercent" becomes "humidityPercent". The length test leaves a key that is just
    // "last" alone, since stripping it would leave an empty key. Keys without the prefix keep
    // their case.
    if (key.size() > 4 && key.left(4).compare(QLatin1String("last"), Qt::CaseInsensitive) == 0) {
      key = key.mid(4);
      key = key.left(1).toLower() + key.mid(1);
    }
    reading.insert(key, it.value());
  }
  return reading;
}

// Accepts a number or numeric text, so 21.5 and " 21.5 " give the same value. Text that does not
// parse gives nullopt, never 0, which would look like a real reading.
std::optional<double> doubleFromCacheValue(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

// The inverse of tempReadingFromMap: each unset field is written as null and comes back unset. The
// time is written in UTC with milliseconds.
QJsonObject tempReadingToMap(const TempReading& reading) {
  auto num = [](const std::optional<double>& d) { return d ? QJsonValue(*d) : QJsonValue(QJsonValue::Null); };
  return {{"temperatureC", num(reading.temperatureC)},
          {"humidityPercent", num(reading.humidityPercent)},
          {"lastUpdateUtc", reading.lastUpdateUtc
                                ? QJsonValue(reading.lastUpdateUtc->toUTC().toString(Qt::ISODateWithMs))
                                : QJsonValue(QJsonValue::Null)},
          {"isAlive", reading.isAlive ? QJsonValue(*reading.isAlive) : QJsonValue(QJsonValue::Null)}};
}

// Each field is read on its own, so an unparsable time or an odd liveness value leaves that one
// field unset and the rest of the reading stands.
TempReading tempReadingFromMap(const QJsonObject& map) {
  TempReading r;
  r.temperatureC = doubleFromCacheValue(map.value("temperatureC"));
  r.humidityPercent = doubleFromCacheValue(map.value("humidityPercent"));
  const QJsonValue time = map.value("lastUpdateUtc");
  if (time.isString()) {
    const QDateTime parsed = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    if (parsed.isValid()) r.lastUpdateUtc = parsed.toUTC();
  }
  r.isAlive = lenientBool(map.value("isAlive"));
  return r;
}

QJsonObject socketToMap(const SocketModel& socket) {
  return {{"id", socket.socketId}, {"name", socket.name}, {"status", socket.status}, {"icon", textOrNull(socket.icon)}};
}

// fromJson passes these objects to ExtensionModel::fromMap, so the key names form the cache format
// and must stay ones that it reads.
QJsonObject extensionToMap(const ExtensionModel& device) {
  QJsonArray sockets;
  for (const SocketModel& s : device.sockets) sockets.append(socketToMap(s));
  return {{"deviceId", device.deviceId},     {"deviceName", device.deviceName},
          {"isActive", device.isActive},     {"isAlive", device.isAlive},
          {"localIP", textOrNull(device.localIP)}, {"fingerprint", textOrNull(device.fingerprint)},
          {"sockets", sockets}};
}

}  // namespace DashboardRecords

QString DashboardCacheEntry::key(const QString& userId) { return QStringLiteral("dashboard:") + userId; }

DashboardCacheEntry DashboardCacheEntry::fromJson(const QJsonObject& json) {
  DashboardCacheEntry entry;
  // Absent and null parts are skipped silently, because toJson itself writes null for a missing
  // name or picture. A part of the wrong shape, such as "temps" holding a list, is also skipped,
  // but its name goes into skippedParts for the caller to log.
  auto partOf = [&](const char* name, auto isShape) -> std::optional<QJsonValue> {
    const QJsonValue v = json.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!isShape(v)) {
      entry.skippedParts.append(QString::fromLatin1(name));
      return std::nullopt;
    }
    return v;
  };
  auto isList = [](const QJsonValue& v) { return v.isArray(); };
  auto isMap = [](const QJsonValue& v) { return v.isObject(); };
  auto isText = [](const QJsonValue& v) { return v.isString(); };

  // Inside a list of the right shape, elements that are not objects are dropped one by one and are
  // not recorded in skippedParts.
  if (auto part = partOf("extensions", isList)) {
    for (const QJsonValue& v : part->toArray())
      if (v.isObject()) entry.extensions.append(ExtensionModel::fromMap(v.toObject()));
  }
  if (auto part = partOf("temps", isMap)) {
    const QJsonObject temps = part->toObject();
    for (auto it = temps.begin(); it != temps.end(); ++it)
      if (it.value().isObject()) entry.temps.insert(it.key(), DashboardRecords::tempReadingFromMap(it.value().toObject()));
  }
  if (auto part = partOf("tempNames", isMap)) {
    const QJsonObject names = part->toObject();
    for (auto it = names.begin(); it != names.end(); ++it) entry.tempNames.insert(it.key(), textOf(it.value()));
  }
  if (auto part = partOf("irDevices", isList)) {
    for (const QJsonValue& v : part->toArray())
      if (v.isObject()) entry.irDevices.append(IrDevice::fromMap(v.toObject()));
  }
  if (auto part = partOf("userName", isText)) entry.userName = textOrNone(*part);
  if (auto part = partOf("pictureUrl", isText)) entry.pictureUrl = textOrNone(*part);
  return entry;
}

QJsonObject DashboardCacheEntry::toJson() const {
  QJsonArray exts;
  for (const ExtensionModel& e : extensions) exts.append(DashboardRecords::extensionToMap(e));
  // QJsonObject sorts its keys, so the insertion order of the maps is not stored: sensors inserted
  // as "b", "a" come back from the cache as "a", "b".
  QJsonObject tempsJson;
  for (const QString& id : temps.keys()) tempsJson.insert(id, DashboardRecords::tempReadingToMap(temps.at(id)));
  QJsonObject names;
  for (const QString& id : tempNames.keys()) names.insert(id, tempNames.at(id));
  QJsonArray irs;
  for (const IrDevice& d : irDevices) irs.append(d.toMap());
  return {{"extensions", exts},
          {"temps", tempsJson},
          {"tempNames", names},
          {"irDevices", irs},
          {"userName", textOrNull(userName)},
          {"pictureUrl", textOrNull(pictureUrl)}};
}
