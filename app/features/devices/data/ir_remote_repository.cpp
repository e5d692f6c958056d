#include "features/devices/data/ir_remote_repository.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

bool IrRemoteRepository::isUsableId(const QString& irId) {
  if (irId.trimmed().isEmpty()) return false;
  for (const QChar c : {u'/', u'\\', u'?', u'#'})
    if (irId.contains(c)) return false;
  return !irId.contains(QStringLiteral(".."));
}

IrRemoteRecord IrRemoteRepository::fromData(const QJsonObject& data) {
  IrRemoteRecord out;
  out.controllerId = JsonRead::optString(DeviceJson::firstPresent(data, {u"controllerId", u"ControllerId"})).value_or(QString());
  out.label = JsonRead::optString(DeviceJson::firstPresent(data, {u"label", u"Label"}));
  const QJsonValue keys = DeviceJson::firstPresent(data, {u"keys", u"Keys"});
  if (keys.isArray())
    for (const QJsonValue& k : keys.toArray()) out.keys.append(JsonRead::optString(k).value_or(QString()));
  const QJsonValue learned = DeviceJson::firstPresent(data, {u"learnedKeys", u"LearnedKeys", u"learned", u"Learned"});
  if (learned.isArray()) {
    for (const QJsonValue& item : learned.toArray()) {
      const QString name = item.isObject()
                               ? JsonRead::optString(DeviceJson::firstPresent(item.toObject(), {u"key", u"Key"})).value_or(QString())
                               : JsonRead::optString(item).value_or(QString());
      if (!name.isEmpty()) out.learnedKeys.insert(name);
    }
  } else if (learned.isObject()) {
    for (const QString& name : learned.toObject().keys()) out.learnedKeys.insert(name);
  }
  return out;
}

QCoro::Task<IrRemoteRecord> IrRemoteRepository::load(QString irId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("id"), irId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/IR/device"), std::move(options));
  co_return fromData(response.data.value_or(QJsonObject()));
}

QCoro::Task<> IrRemoteRepository::storeLearned(QString irId, IrLearnedSignal signal) {
  if (!isUsableId(irId)) throw ApiException(std::nullopt, QStringLiteral("Not a usable remote id"));
  OrderedJson body = OrderedJson::object();
  body["key"] = signal.key.toStdString();
  body["protocol"] = signal.protocol.toStdString();
  body["dataHex"] = signal.dataHex.toStdString();
  body["nbits"] = signal.nbits;
  body["repeat"] = 0;
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(body);
  const QString path = QStringLiteral("/IR/devices/") + ApiClient::encodePathSegment(irId) + QStringLiteral("/learned");
  co_await ApiClient::request(path, std::move(options));
}
