#pragma once

// What the device log screens read out of the backend's answers: the record
// lists, the created date of a record and the one newest-first order, the
// hub log entry and the infrared send summaries.

#include "core/shared/services/api/api_response.h"
#include "core/shared/utils/log_time.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>
#include <optional>

namespace DeviceLogRecords {

// The records of a range answer: the first of "value", "data", "logs" and
// "Logs" that is present and not null, when it is a list; elements that are
// not objects are skipped. Anything else is no record.
QList<QJsonObject> rangeList(const ApiResponse& response);

// The first key present (and not null) as text: numbers without ".0",
// booleans as "true"/"false"; empty when none.
QString text(const QJsonObject& record, std::initializer_list<QStringView> keys);

// "createdDate", else "CreatedDate".
std::optional<LogTime> created(const QJsonObject& record);

// One order for every log list: newest first by the instant in whole
// milliseconds, an undated entry counting as the epoch (so it ends last),
// equal instants kept in the order received.
template <typename T, typename TimeOf>
void sortNewestFirst(QList<T>& items, TimeOf timeOf) {
  std::vector<std::pair<qint64, qsizetype>> keys;
  keys.reserve(size_t(items.size()));
  for (qsizetype i = 0; i < items.size(); ++i) {
    const std::optional<LogTime> at = timeOf(std::as_const(items[i]));
    keys.emplace_back(at ? at->epochMs() : 0, i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<T> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) sorted.append(std::move(items[key.second]));
  items = std::move(sorted);
}

// A record of GET "/Hub/logs", read key by key (camel case, then Pascal).
struct HubLogEntry {
  QString hubId;
  QJsonValue temperatureC = QJsonValue::Undefined;
  QJsonValue humidityPercent = QJsonValue::Undefined;
  QString createdDate;
  QString event;

  static HubLogEntry from(const QJsonObject& record);
  std::optional<LogTime> createdAt() const { return LogTime::parse(createdDate); }
  // "21.5 °C  48%" in the digits and decimal sign of `localeName`; each side
  // empty when missing or not a number.
  QString climateLine(const QString& localeName = QStringLiteral("en")) const;
  // The created time in the reader's form with its fraction, or the text as received.
  QString timeText() const;
};

// The hub log list: under "value", "data", "items" or "Items". A missing or
// non-list value is an empty list; an element that is not an object throws
// ApiException (the whole load fails).
QList<HubLogEntry> hubLogList(const ApiResponse& response);

// An infrared send as the IR log lists it.
struct IrLogRow {
  QString summary;
  QString dateTime;  // as received
};

// The "IR_SEND" entries (any case) of a GET "/Hub/logs" answer under "value"
// or "data", of one infrared device when `irId` is not empty, in the
// answer's order.
QList<QJsonObject> irSends(const ApiResponse& response, const QString& irId);
// One of those entries: its summary and its time as received.
IrLogRow irLogRow(const QJsonObject& send);
// The same entries read, newest first.
QList<IrLogRow> irLogRows(const ApiResponse& response, const QString& irId);
// "Brand Type — Key" from an entry's payload text; the payload as received
// when it is not a JSON object.
QString irSummary(const QString& payload);

}  // namespace DeviceLogRecords
