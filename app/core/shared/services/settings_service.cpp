/*
 * Reads and changes one user's settings through the API client. Both reads send the same request
 * and differ only in how they decode the answer, while each setter hands put() its own endpoint
 * path and body key. Nothing is cached or caught here, so every call goes to the client and its
 * exceptions pass straight to the caller.
 */
#include "core/shared/services/settings_service.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>

namespace {
// The user is named in the query for reads and changes alike; the body of a change holds only the
// switch.
ApiQuery settingsUserQuery(const QString& userId) { return {{QStringLiteral("userId"), userId}}; }

QCoro::Task<ApiResponse> settingsGet(QString userId) {
  ApiRequestOptions options;
  options.query = settingsUserQuery(userId);
  co_return co_await ApiClient::request(QStringLiteral("/Setting/get"), std::move(options));
}
}  // namespace

QCoro::Task<UserSettings> SettingsService::get(QString userId) {
  const ApiResponse answer = co_await settingsGet(std::move(userId));
  // An answer without data is decoded as an empty object, so the result is what
  // UserSettings::fromJson gives for missing fields.
  co_return UserSettings::fromJson(answer.data.value_or(QJsonObject()));
}

QCoro::Task<bool> SettingsService::getAllowSearch(QString userId) {
  const ApiResponse answer = co_await settingsGet(std::move(userId));
  if (!answer.data) co_return false;
  // Three shapes are tried in turn. {"value": true} is taken as the bare value; an object with
  // further keys, or one whose "value" is itself an object, goes on to "AllowSearch" and then
  // "allowSearch".
  const QJsonObject& data = *answer.data;
  // A bare value arrives wrapped under "value".
  if (data.size() == 1 && data.contains(QLatin1String("value")) && !data.value(QLatin1String("value")).isObject())
    co_return UserSettings::normalizeBool(data.value(QLatin1String("value")));
  if (data.contains(QLatin1String("AllowSearch")))
    co_return UserSettings::normalizeBool(data.value(QLatin1String("AllowSearch")));
  co_return UserSettings::normalizeBool(data.value(QLatin1String("allowSearch")));
}

// The texts are taken by value so that they live in the coroutine for as long as the request runs.
QCoro::Task<bool> SettingsService::put(QString path, QString userId, QString key, bool value) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = settingsUserQuery(userId);
  options.body = ApiBody(QJsonObject{{key, value}});
  // The answer is not looked at: getting past this line means the request did not throw. Failure
  // is thus an exception, never a returned false.
  co_await ApiClient::request(path, std::move(options));
  co_return true;
}

QCoro::Task<bool> SettingsService::setAllowSearch(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-allow-search-option"), std::move(userId), QStringLiteral("AllowSearch"), value);
}
// The body key starts with a lower-case letter here, unlike those of the other setters, so the
// spellings cannot be derived from one another.
QCoro::Task<bool> SettingsService::setTrackUserLocation(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-track-user-location-option"), std::move(userId),
             QStringLiteral("trackUserLocation"), value);
}
QCoro::Task<bool> SettingsService::setAllowChatNotification(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-chat-notification-option"), std::move(userId),
             QStringLiteral("AllowChatNotification"), value);
}
QCoro::Task<bool> SettingsService::setShowVoiceButton(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-voice-button-option"), std::move(userId), QStringLiteral("ShowVoiceButton"),
             value);
}
QCoro::Task<bool> SettingsService::setAllowPush(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-push-notification-option"), std::move(userId),
             QStringLiteral("AllowPushNotification"), value);
}
QCoro::Task<bool> SettingsService::setSaveLog(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-save-log-option"), std::move(userId), QStringLiteral("SaveLog"), value);
}
QCoro::Task<bool> SettingsService::setShowCompanyOnDashboard(QString userId, bool value) {
  return put(QStringLiteral("/Setting/update-dashboard-company-view-option"), std::move(userId),
             QStringLiteral("ShowCompanyOnDashboard"), value);
}
