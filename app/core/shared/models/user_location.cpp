#include "core/shared/models/user_location.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/json_read.h"
#include "platform/platform_name.h"

#include <QJsonValue>

#include <initializer_list>

namespace {
QJsonValue locationFirst(const QJsonObject& json, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = json.constFind(QLatin1String(key));
    if (it != json.constEnd() && !it->isNull()) return *it;
  }
  return QJsonValue(QJsonValue::Undefined);
}

std::optional<double> locationNumber(const QJsonObject& json, std::initializer_list<const char*> keys) {
  return JsonRead::optNumber(locationFirst(json, keys));
}

QString locationText(const QJsonObject& json, std::initializer_list<const char*> keys) {
  return JsonRead::optString(locationFirst(json, keys)).value_or(QString());
}
}  // namespace

std::optional<QDateTime> UserLocation::parseTime(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (iso.isValid()) return iso.toUTC();
  const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  if (local.isValid()) return local;
  return std::nullopt;
}

UserLocation UserLocation::fromMap(const QJsonObject& json) {
  UserLocation l;
  l.id = locationText(json, {"id", "Id"});
  l.userId = locationText(json, {"userId", "UserId"});
  l.latitude = locationNumber(json, {"latitude", "Latitude"}).value_or(0);
  l.longitude = locationNumber(json, {"longitude", "Longitude"}).value_or(0);
  l.accuracyMeters = locationNumber(json, {"accuracyMeters", "AccuracyMeters", "accuracy"});
  l.altitudeMeters = locationNumber(json, {"altitudeMeters", "AltitudeMeters", "altitude"});
  l.speedMetersPerSecond = locationNumber(json, {"speedMetersPerSecond", "SpeedMetersPerSecond", "speed"});
  l.batteryLevelPercent = locationNumber(json, {"batteryLevelPercent", "BatteryLevelPercent", "batteryLevel"});
  l.reportedAtUtc = parseTime(locationFirst(json, {"reportedAtUtc", "reportedAt", "ReportedAtUtc"}))
                        .value_or(Clock::instance().nowUtc());
  l.createdAtUtc = parseTime(locationFirst(json, {"createdAtUtc", "CreatedAtUtc"}));
  l.platform = locationText(json, {"platform", "Platform"}).toLower();
  return l;
}

UserLocation UserLocation::ofThisComputer(double latitude, double longitude, QDateTime reportedAtUtc) {
  UserLocation l;
  l.latitude = latitude;
  l.longitude = longitude;
  l.reportedAtUtc = std::move(reportedAtUtc);
  l.platform = QString::fromLatin1(PlatformName::word);
  return l;
}
