/*
 * Sends the sharing page's requests and returns the answer's data as raw JSON, leaving its
 * interpretation to the callers. Sharing with a person takes two steps: requestCode starts it, and
 * confirmCode ends it with the "confirmationId" from that answer and the code. After that,
 * setDevices and revokeAll act on the person by user id. No state is kept between calls, so the
 * caller must carry the confirmation id.
 */
#include "features/sharing/data/sharing_api.h"

#include <QJsonArray>

#include <utility>

namespace SharingApi {

QCoro::Task<QJsonObject> source(QString path, ApiQuery query) {
  ApiRequestOptions options;
  options.query = std::move(query);
  const ApiResponse response = co_await ApiClient::request(std::move(path), std::move(options));
  // An answer without data becomes an empty object, so callers can look up keys without a separate
  // check.
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<QJsonObject> usageStats() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Sharing/usage-stats"));
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<QJsonObject> requestCode(QString email, QStringList deviceIds, QString deviceSummary, QString groupName) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject{{"sharedEmail", email},
                                     {"deviceIds", QJsonArray::fromStringList(deviceIds)},
                                     {"deviceSummary", deviceSummary},
                                     {"groupName", groupName}});
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Sharing/share/request-code"), std::move(options));
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<> confirmCode(QString confirmationId, QString code) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject{{"confirmationId", confirmationId}, {"code", code}});
  (void)co_await ApiClient::request(QStringLiteral("/Sharing/share/confirm"), std::move(options));
}

// The list replaces the earlier one. To withdraw one device of three, send the two that remain.
QCoro::Task<> setDevices(QString sharedUserId, QStringList deviceIds) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(QJsonObject{{"sharedUserId", sharedUserId}, {"deviceIds", QJsonArray::fromStringList(deviceIds)}});
  (void)co_await ApiClient::request(QStringLiteral("/Sharing/share"), std::move(options));
}

// Uses the same path as setDevices; only the method tells them apart, and the person is named in
// the body, not in the path.
QCoro::Task<> revokeAll(QString sharedUserId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.body = ApiBody(QJsonObject{{"sharedUserId", sharedUserId}});
  (void)co_await ApiClient::request(QStringLiteral("/Sharing/share"), std::move(options));
}

}  // namespace SharingApi
