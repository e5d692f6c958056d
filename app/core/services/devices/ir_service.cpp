#include "core/services/devices/ir_service.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QString irText(const QJsonObject& obj, std::initializer_list<QStringView> keys, const QString& fallback = {}) {
  return JsonRead::optString(DeviceJson::firstPresent(obj, keys)).value_or(fallback);
}

}  // namespace

QCoro::Task<QList<QVariantMap>> IRService::getDevices() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/IR/devices"));
  const QJsonObject data = response.data.value_or(QJsonObject());
  QJsonValue list = DeviceJson::firstPresent(data, {u"value", u"devices", u"Devices"});
  if (list.isUndefined()) list = data;
  QList<QVariantMap> out;
  if (!list.isArray()) co_return out;
  for (const QJsonValue& v : list.toArray()) {
    // An item that is not an object has no id, and is dropped like one without.
    const QJsonObject obj = v.toObject();
    const QString id = irText(obj, {u"id", u"Id"});
    if (id.isEmpty()) continue;
    out.append(QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("label"), irText(obj, {u"label", u"Label"}, QStringLiteral("IR Device"))},
                           {QStringLiteral("brand"), irText(obj, {u"brand", u"Brand"})},
                           {QStringLiteral("deviceType"), irText(obj, {u"deviceType", u"DeviceType"})}});
  }
  co_return out;
}

QCoro::Task<> IRService::sendByDeviceId(QString irDeviceId, QString key) {
  OrderedJson body = OrderedJson::object();
  body["irDeviceId"] = irDeviceId.toStdString();
  body["key"] = key.toStdString();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  co_await ApiClient::request(QStringLiteral("/IR/sendByDeviceId"), std::move(options));
}
