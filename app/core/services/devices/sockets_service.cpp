#include "core/services/devices/sockets_service.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <stdexcept>

namespace {

ApiQuery socketQuery(const QString& userId, const QString& extensionId) {
  return {{QStringLiteral("userId"), userId}, {QStringLiteral("extensionId"), extensionId}};
}

// The backend names the socket id in lower case here.
ApiQuery socketQuery(const QString& userId, const QString& extensionId, const QString& socketId) {
  ApiQuery query = socketQuery(userId, extensionId);
  query.append({QStringLiteral("socketid"), socketId});
  return query;
}

QCoro::Task<> socketSend(QString method, QString path, ApiQuery query, std::optional<OrderedJson> body) {
  ApiRequestOptions options;
  options.method = method;
  options.query = std::move(query);
  if (body) options.body = ApiBody(*body);
  co_await ApiClient::request(path, std::move(options));
}

}  // namespace

SocketItem SocketItem::fromJson(const QJsonObject& obj, int position) {
  const QString pos = QString::number(position);
  SocketItem item;
  item.id = JsonRead::optString(DeviceJson::firstPresent(obj, {u"socketId", u"SocketId", u"id", u"Id"})).value_or(pos);
  item.socketName = JsonRead::optString(DeviceJson::firstPresent(obj, {u"socketName", u"SocketName", u"name"}))
                        .value_or(QStringLiteral("Socket ") + pos);
  item.name = JsonRead::optString(DeviceJson::firstPresent(obj, {u"name", u"Name"})).value_or(QString());
  item.pinNumber = DeviceJson::coerceInt(DeviceJson::firstPresent(obj, {u"pin", u"pinNumber", u"PinNumber"}))
                       .value_or(position);
  return item;
}

QCoro::Task<QList<SocketItem>> SocketsService::getByExtensionId(QString userId, QString extensionId) {
  ApiRequestOptions options;
  options.query = socketQuery(userId, extensionId);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/socket/getByExtensionId"),
                                                           std::move(options));
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue list = DeviceJson::firstPresent(data, {u"Sockets", u"sockets"});
  QList<SocketItem> out;
  if (list.isUndefined()) co_return out;
  if (!list.isArray()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));
  const QJsonArray items = list.toArray();
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (!items[i].isObject()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));
    out.append(SocketItem::fromJson(items[i].toObject(), static_cast<int>(i + 1)));
  }
  co_return out;
}

QCoro::Task<> SocketsService::add(QString userId, QString extensionId, QString icon, QString pinNumber,
                                  QString socketName) {
  if (extensionId.isEmpty())
    throw std::invalid_argument("extensionId: A socket must be added to a specific extension");
  OrderedJson body = OrderedJson::object();
  body["PinNumber"] = pinNumber.toStdString();
  body["SocketName"] = socketName.toStdString();
  body["Icon"] = icon.toStdString();
  body["Status"] = true;
  co_await socketSend(QStringLiteral("POST"), QStringLiteral("/socket/add"), socketQuery(userId, extensionId), body);
}

QCoro::Task<> SocketsService::update(QString userId, QString extensionId, QString socketId, int pinNumber,
                                     QString socketName, bool status) {
  OrderedJson body = OrderedJson::object();
  body["PinNumber"] = QString::number(std::clamp(pinNumber, 0, maxPin)).toStdString();
  body["SocketName"] = socketName.toStdString();
  body["Status"] = status;
  co_await socketSend(QStringLiteral("PUT"), QStringLiteral("/socket/update"),
                      socketQuery(userId, extensionId, socketId), body);
}

QCoro::Task<> SocketsService::updateIcon(QString userId, QString extensionId, QString socketId, QString icon) {
  OrderedJson body = OrderedJson::object();
  body["Icon"] = icon.toStdString();
  co_await socketSend(QStringLiteral("PUT"), QStringLiteral("/Socket/updateIcon"),
                      socketQuery(userId, extensionId, socketId), body);
}

QCoro::Task<> SocketsService::deleteSocket(QString userId, QString extensionId, QString socketId) {
  co_await socketSend(QStringLiteral("DELETE"), QStringLiteral("/socket/delete"),
                      socketQuery(userId, extensionId, socketId), std::nullopt);
}
