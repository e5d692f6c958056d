/*
 * Reads and writes camera shares through ApiClient; an exception from a request passes straight to
 * the awaiting caller.
 */
#include "features/connections/data/camera_shares_api.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QJsonValue>

#include <utility>

QCoro::Task<QJsonArray> CameraSharesApi::myShares() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Sharing/my-shares"));
  const QJsonObject data = response.data.value_or(QJsonObject());
  // The first key with a non-null value wins: {"value": null, "data": [..]} yields data. A value
  // that is no array gives an empty one.
  for (const char* key : {"value", "data", "Data", "items"}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) co_return v.toArray();
  }
  co_return QJsonArray();
}

// An empty list becomes a DELETE naming just the person, not a PUT with no devices.
QCoro::Task<> CameraSharesApi::setShare(QString sharedUserId, QStringList deviceIds) {
  ApiRequestOptions options;
  if (!deviceIds.isEmpty()) {
    options.method = QStringLiteral("PUT");
    options.body = ApiBody(QJsonObject{{"sharedUserId", sharedUserId}, {"deviceIds", QJsonArray::fromStringList(deviceIds)}});
  } else {
    options.method = QStringLiteral("DELETE");
    options.body = ApiBody(QJsonObject{{"sharedUserId", sharedUserId}});
  }
  (void)co_await ApiClient::request(QStringLiteral("/Sharing/share"), std::move(options));
}
