/*
 * Fetches the camera list and reduces each entry to the three summary fields. Member names are
 * tried in several spellings, an answer without data or without a list counts as no cameras, and a
 * malformed list throws ApiException instead of returning part of it.
 */
#include "features/cameras/data/datasources/cameras_service.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonArray>
#include <QJsonValue>

namespace cameras_data {

namespace {

// The first key present wins, even when its value is null: {"cameraId": null, "id": "7"} gives
// null, so the id stays empty.
QJsonValue firstMember(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys)
    if (map.contains(key)) return map.value(key);
  return QJsonValue(QJsonValue::Undefined);
}

QString summaryText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // A numeric id of 42 becomes "42".
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 16);
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

}  // namespace

CameraItem CameraItem::fromMap(const QJsonObject& map) {
  CameraItem item;
  item.id = summaryText(firstMember(map, {u"cameraId", u"CameraId", u"Id", u"id"}));
  item.name = summaryText(firstMember(map, {u"name", u"Name"}));
  const QJsonValue alive = firstMember(map, {u"isAlive", u"IsAlive"});
  item.isAlive = alive.isBool() && alive.toBool();
  return item;
}

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), options);
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue listed = firstMember(data, {u"cameras", u"Cameras"});
  QList<CameraItem> cameras;
  // Only an absent member means no cameras; an explicit null is no array and throws below.
  if (listed.isUndefined()) co_return cameras;
  if (!listed.isArray()) throw ApiException(std::nullopt, QStringLiteral("The cameras list is not a list"));
  for (const QJsonValue& v : listed.toArray()) {
    if (!v.isObject()) throw ApiException(std::nullopt, QStringLiteral("A cameras list entry is not an object"));
    cameras.append(CameraItem::fromMap(v.toObject()));
  }
  co_return cameras;
}

}  // namespace cameras_data
