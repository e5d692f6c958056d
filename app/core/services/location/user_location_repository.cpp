#include "core/services/location/user_location_repository.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

#include <algorithm>

UserLocationHistoryResult UserLocationRepository::parseHistory(const QJsonObject& data) {
  UserLocationHistoryResult result;
  for (const char* key : {"locations", "Locations", "items", "Items", "value"}) {
    const QString name = QString::fromLatin1(key);
    if (!data.contains(name)) continue;
    for (const QJsonValue& point : data.value(name).toArray())
      if (point.isObject()) result.points.append(UserLocation::fromMap(point.toObject()));
    break;
  }
  std::stable_sort(result.points.begin(), result.points.end(),
                   [](const UserLocation& a, const UserLocation& b) { return a.reportedAtUtc < b.reportedAtUtc; });
  std::optional<qint64> count;
  for (const char* key : {"count", "Count"}) {
    const QJsonValue value = data.value(QString::fromLatin1(key));
    if (value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger())) count = value.toInteger();
    if (value.isString()) {
      bool ok = false;
      const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
      if (ok) count = parsed;
    }
    if (count) break;
  }
  result.count = static_cast<int>(count.value_or(result.points.size()));
  return result;
}

QCoro::Task<UserLocationHistoryResult> UserLocationRepository::history(std::optional<QDateTime> from,
                                                                       std::optional<QDateTime> to) {
  ApiRequestOptions options;
  if (from) options.query.append({QStringLiteral("from"), from->toUTC().toString(Qt::ISODateWithMs)});
  if (to) options.query.append({QStringLiteral("to"), to->toUTC().toString(Qt::ISODateWithMs)});
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/UserLocation/history"), std::move(options));
  co_return parseHistory(response.data.value_or(QJsonObject()));
}
