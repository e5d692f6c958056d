#pragma once

// The rows of the backend's power readings ("/EnergyUsage/get"), read the one
// lenient way the energy page and the dashboard chart share: a row that
// cannot be read is skipped on its own, never the rest of the list.

#include "core/shared/services/api/api_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct EnergyUsageRow {
  std::optional<QDateTime> time;  // UTC
  std::optional<double> power;    // W
  QString deviceId;
  QString socketId;
};

namespace EnergyUsageRows {

// "userId", "from" and "to" (ISO-8601 in UTC with milliseconds and "Z").
ApiQuery windowQuery(const QString& userId, const QDateTime& from, const QDateTime& to);
// The list under "value" of the answer's data; no data is an empty list. An
// answer whose data holds no list there throws ApiException ("Unexpected
// response shape"), as does every failure of the request.
QCoro::Task<QJsonArray> fetch(ApiQuery query);

// A number as a real; a text parsed as one; null, absent or anything that
// does not read as a number is no value.
std::optional<double> number(const QJsonValue& value);
// ISO-8601, extended or basic, with or without fractions and offset; a time
// without an offset is local time. Converted to UTC.
std::optional<QDateTime> time(const QJsonValue& value);
// Time from "dateTime"/"DateTime", power from the first non-null of "power",
// "Power", "usage", "Usage", ids from "deviceId"/"socketId" (either case).
EnergyUsageRow read(const QJsonObject& row);

}  // namespace EnergyUsageRows
