/*
 * Wraps two diagnostics calls of the REST client, reading one answer into plain JSON objects and
 * reducing the other to a success flag.
 */
#include "features/provisioning/data/diagnostics_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLatin1String>

#include <utility>

QCoro::Task<QList<QJsonObject>> DiagnosticsApi::all() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/diagnostics/all"));
  QList<QJsonObject> groups;
  // An answer without data becomes an empty object, whose "value" is undefined and not an array,
  // so the result is an empty list.
  const QJsonValue list = response.data.value_or(QJsonObject()).value(QLatin1String("value"));
  if (list.isArray())
    for (const QJsonValue& v : list.toArray())
      if (v.isObject()) groups.append(v.toObject());
  co_return groups;
}

QCoro::Task<bool> DiagnosticsApi::setAutoHeal(QString hwId, bool enabled) {
  OrderedJson body = OrderedJson::object();
  body["hwId"] = hwId.toStdString();
  body["enabled"] = enabled;
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(std::move(body));
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/diagnostics/setAutoHeal"), std::move(options));
  co_return response.success;
}
