#include "features/devices/data/device_log_records.h"

#include "core/i18n/message_format.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/number_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace DeviceLogRecords {

namespace {

// The first of `keys` present and not null in the answer's data.
QJsonValue firstPresentValue(const std::optional<QJsonObject>& data, std::initializer_list<QStringView> keys) {
  if (!data) return QJsonValue::Undefined;
  for (QStringView key : keys) {
    const QJsonValue v = data->value(key);
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue::Undefined;
}

// The value under `key`, else under its Pascal form.
QJsonValue camelThenPascal(const QJsonObject& record, QStringView key) {
  const QJsonValue v = record.value(key);
  if (!v.isUndefined()) return v;
  return record.value(JsonRead::pascal(key));
}

std::optional<double> finiteNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

QList<QJsonObject> rangeList(const ApiResponse& response) {
  const QJsonValue list = firstPresentValue(response.data, {u"value", u"data", u"logs", u"Logs"});
  QList<QJsonObject> records;
  if (!list.isArray()) return records;
  const QJsonArray array = list.toArray();
  records.reserve(array.size());
  for (const QJsonValue& v : array)
    if (v.isObject()) records.append(v.toObject());
  return records;
}

QString text(const QJsonObject& record, std::initializer_list<QStringView> keys) {
  return JsonRead::firstPresent(record, keys).value_or(QString());
}

std::optional<LogTime> created(const QJsonObject& record) {
  return LogTime::parse(text(record, {u"createdDate", u"CreatedDate"}));
}

HubLogEntry HubLogEntry::from(const QJsonObject& record) {
  HubLogEntry entry;
  entry.hubId = JsonRead::optString(camelThenPascal(record, u"hubId")).value_or(QString());
  entry.temperatureC = camelThenPascal(record, u"temperatureC");
  entry.humidityPercent = camelThenPascal(record, u"humidityPercent");
  entry.createdDate = JsonRead::optString(camelThenPascal(record, u"createdDate")).value_or(QString());
  entry.event = JsonRead::optString(camelThenPascal(record, u"event")).value_or(QString());
  return entry;
}

QString HubLogEntry::climateLine(const QString& localeName) const {
  QString temperature;
  if (const auto t = finiteNumber(temperatureC)) temperature = NumberText::decimal(localeName, *t, 1) + QStringLiteral(" °C");
  QString humidity;
  if (const auto h = finiteNumber(humidityPercent)) humidity = MessageFormat::formatPercent(localeName, std::llround(*h));
  return temperature + QStringLiteral("  ") + humidity;
}

QString HubLogEntry::timeText() const {
  const std::optional<LogTime> at = createdAt();
  return at ? LogTimeText::withFraction(*at) : createdDate;
}

QList<HubLogEntry> hubLogList(const ApiResponse& response) {
  const QJsonValue list = firstPresentValue(response.data, {u"value", u"data", u"items", u"Items"});
  QList<HubLogEntry> entries;
  if (!list.isArray()) return entries;
  const QJsonArray array = list.toArray();
  entries.reserve(array.size());
  for (const QJsonValue& v : array) {
    if (!v.isObject()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));
    entries.append(HubLogEntry::from(v.toObject()));
  }
  sortNewestFirst(entries, [](const HubLogEntry& e) { return e.createdAt(); });
  return entries;
}

namespace {

// A payload as the IR list reads it: a text decoded as JSON (empty: an
// empty object); an object sent as an object is taken as its text.
QString payloadText(const QJsonObject& record) {
  const QJsonValue v = camelThenPascal(record, u"payload");
  if (v.isObject() || v.isArray())
    return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
  return JsonRead::optString(v).value_or(QString());
}

std::optional<QJsonObject> payloadObject(const QString& payload) {
  if (payload.trimmed().isEmpty()) return QJsonObject{};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

QString irSummary(const QString& payload) {
  if (payload.isEmpty()) return {};
  const std::optional<QJsonObject> object = payloadObject(payload);
  if (!object) return payload;
  const auto fromDev = [&](QStringView key) -> std::optional<QString> {
    const QJsonValue dev = object->value(QLatin1String("dev"));
    if (dev.isUndefined() || dev.isNull()) return QString();
    if (!dev.isObject()) return std::nullopt;  // a "dev" that is not an object: the raw payload
    return JsonRead::optString(dev.toObject().value(key)).value_or(QString());
  };
  const auto field = [&](QStringView pascalKey, QStringView camelKey) -> std::optional<QString> {
    for (QStringView key : {pascalKey, camelKey}) {
      const QJsonValue v = object->value(key);
      if (!v.isUndefined() && !v.isNull()) return JsonRead::optString(v).value_or(QString());
    }
    return fromDev(pascalKey);
  };
  const std::optional<QString> brand = field(u"Brand", u"brand");
  const std::optional<QString> type = field(u"DeviceType", u"deviceType");
  if (!brand || !type) return payload;
  QStringList parts;
  if (!brand->isEmpty()) parts << *brand;
  if (!type->isEmpty()) parts << *type;
  QString summary = parts.join(QLatin1Char(' '));
  QString key = JsonRead::firstPresent(*object, {u"Key", u"key"}).value_or(QString());
  if (!key.isEmpty()) summary += QStringLiteral(" — ") + key;
  return summary;
}

QList<QJsonObject> irSends(const ApiResponse& response, const QString& irId) {
  const QJsonValue list = firstPresentValue(response.data, {u"value", u"data"});
  QList<QJsonObject> sends;
  if (!list.isArray()) return sends;
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) continue;
    const QJsonObject record = v.toObject();
    const QString event = JsonRead::optString(camelThenPascal(record, u"event")).value_or(QString());
    if (event.toUpper() != QLatin1String("IR_SEND")) continue;
    if (!irId.isEmpty()) {
      const std::optional<QJsonObject> object = payloadObject(payloadText(record));
      if (!object) continue;
      if (JsonRead::optString(object->value(QLatin1String("devId"))).value_or(QString()) != irId) continue;
    }
    sends.append(record);
  }
  return sends;
}

IrLogRow irLogRow(const QJsonObject& send) {
  return {irSummary(payloadText(send)), text(send, {u"dateTime", u"DateTime", u"createdDate", u"CreatedDate"})};
}

QList<IrLogRow> irLogRows(const ApiResponse& response, const QString& irId) {
  QList<IrLogRow> rows;
  for (const QJsonObject& send : irSends(response, irId)) rows.append(irLogRow(send));
  sortNewestFirst(rows, [](const IrLogRow& row) { return LogTime::parse(row.dateTime); });
  return rows;
}

}  // namespace DeviceLogRecords
