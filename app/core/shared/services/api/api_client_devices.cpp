// The device endpoints of ApiClient.

#include "core/shared/services/api/api_client.h"

#include "core/runtime/clock.h"
#include "core/shared/models/device_json.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace {

// Which entries of a device list are kept.
enum class DeviceListIds {
  present,       // an "id" (else "Id") whose text is not empty
  uniqueDevice,  // a trimmed device id, the first of each id in any case
};

QString devicePath(std::initializer_list<QString> segments) {
  QString path;
  for (const QString& s : segments) path += u'/' + ApiClient::encodePathSegment(s);
  return path;
}

// The value under `key`, else under its Pascal form; null counts as missing.
QJsonValue deviceField(const QJsonObject& obj, const QString& key) {
  return DeviceJson::firstPresent(obj, {key, JsonRead::pascal(key)});
}

QList<QJsonObject> deviceListEntries(const ApiResponse& response, const QString& listKey, DeviceListIds ids) {
  const QJsonValue value = deviceField(response.data.value_or(QJsonObject()), listKey);
  if (value.isUndefined()) return {};
  if (!value.isArray()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));

  QList<QJsonObject> out;
  QSet<QString> seen;
  for (const QJsonValue& v : value.toArray()) {
    if (!v.isObject()) continue;
    const QJsonObject entry = v.toObject();
    if (ids == DeviceListIds::present) {
      if (!JsonRead::optString(DeviceJson::firstPresent(entry, {u"id", u"Id"})).value_or(QString()).isEmpty())
        out.append(entry);
      continue;
    }
    const QJsonValue id = DeviceJson::firstPresent(entry, {u"deviceId", u"id", u"DeviceId", u"Id"});
    const QString trimmed = JsonRead::optString(id).value_or(QString()).trimmed();
    if (trimmed.isEmpty()) continue;
    const QString folded = trimmed.toCaseFolded();
    if (seen.contains(folded)) continue;
    seen.insert(folded);
    out.append(entry);
  }
  return out;
}

QCoro::Task<QList<QJsonObject>> deviceList(QString path, QString userId, QString listKey, DeviceListIds ids) {
  if (userId.isEmpty()) co_return QList<QJsonObject>{};
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(path, std::move(options));
  co_return deviceListEntries(response, listKey, ids);
}

QString deviceText(const ApiResponse& response, const QString& key) {
  return JsonRead::optString(deviceField(response.data.value_or(QJsonObject()), key)).value_or(QString());
}

QString deviceTrimmed(const std::optional<QString>& s) { return s.value_or(QString()).trimmed(); }

// A PUT of one device's settings.
QCoro::Task<> deviceSettingsPut(QString path, QString userId, QString deviceId, OrderedJson body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("deviceId"), deviceId}};
  options.body = ApiBody(body);
  co_await ApiClient::request(path, std::move(options));
}

}  // namespace

QCoro::Task<QList<QJsonObject>> ApiClient::getExtensionsByUser(QString userId) {
  return deviceList(QStringLiteral("/extension/getByUserId"), userId, QStringLiteral("extensions"),
                    DeviceListIds::uniqueDevice);
}

QCoro::Task<QList<QJsonObject>> ApiClient::getTemperaturesByUser(QString userId) {
  return deviceList(QStringLiteral("/Temperature/getByUserId"), userId, QStringLiteral("temperatures"),
                    DeviceListIds::present);
}

QCoro::Task<QList<QJsonObject>> ApiClient::getVoiceHubsByUser(QString userId) {
  return deviceList(QStringLiteral("/VoiceHub/getByUserId"), userId, QStringLiteral("voiceHubs"),
                    DeviceListIds::present);
}

QCoro::Task<QList<QJsonObject>> ApiClient::getCoversByUser(QString userId, QString resource, QString listKey) {
  return deviceList(devicePath({resource, QStringLiteral("getByUserId")}), userId, listKey, DeviceListIds::present);
}

QCoro::Task<QList<QJsonObject>> ApiClient::getSmokeDetectorsByUser(QString userId) {
  return getCoversByUser(userId, QStringLiteral("SmokeDetector"), QStringLiteral("smokeDetectors"));
}

QCoro::Task<QList<QJsonObject>> ApiClient::getGasDetectorsByUser(QString userId) {
  return getCoversByUser(userId, QStringLiteral("GasDetector"), QStringLiteral("gasDetectors"));
}

QCoro::Task<QList<QJsonObject>> ApiClient::getFlameDetectorsByUser(QString userId) {
  return getCoversByUser(userId, QStringLiteral("FlameDetector"), QStringLiteral("flameDetectors"));
}

QCoro::Task<QJsonObject> ApiClient::getVoiceHubRules(QString userId, QString voiceHubId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("voiceHubId"), voiceHubId}};
  const ApiResponse response = co_await request(QStringLiteral("/VoiceHub/rules/get"), std::move(options));
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<> ApiClient::upsertVoiceHubRules(QString userId, QString voiceHubId, OrderedJson rules, bool enabled) {
  OrderedJson body = OrderedJson::object();
  body["voiceHubId"] = voiceHubId.toStdString();
  body["rules"] = rules.is_array() ? std::move(rules) : OrderedJson::array();
  body["enabled"] = enabled;
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId}};
  options.body = ApiBody(body);
  co_await request(QStringLiteral("/VoiceHub/rules/upsert"), std::move(options));
}

QCoro::Task<QList<QJsonObject>> ApiClient::getVoiceHubLogs(QDateTime from, QDateTime to,
                                                           std::optional<QString> voiceHubId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("from"), UtcTime::format(from)}, {QStringLiteral("to"), UtcTime::format(to)}};
  if (voiceHubId && !voiceHubId->isEmpty()) options.query.append({QStringLiteral("voiceHubId"), *voiceHubId});
  // Each range is asked once: an offline copy of it would never be read.
  options.cacheOffline = false;
  const ApiResponse response = co_await request(QStringLiteral("/VoiceHub/logs"), std::move(options));
  QList<QJsonObject> logs;
  if (!response.data) co_return logs;
  const QJsonValue list = DeviceJson::firstPresent(*response.data, {u"value", u"data", u"logs", u"Logs"});
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) logs.append(v.toObject());
  co_return logs;
}

QCoro::Task<> ApiClient::updateVoiceHubSettings(QString userId, QString deviceId, QString wakeWord, QString voice,
                                                int volume, bool muted) {
  OrderedJson body = OrderedJson::object();
  body["WakeWord"] = wakeWord.toStdString();
  body["Voice"] = voice.toStdString();
  body["Volume"] = volume;
  body["Muted"] = muted;
  co_await deviceSettingsPut(QStringLiteral("/VoiceHub/update"), userId, deviceId, std::move(body));
}

QCoro::Task<> ApiClient::sendVoiceHubCommand(QString userId, QString voiceHubId, QJsonObject payload) {
  OrderedJson body = OrderedJson::object();
  body["command"] = "say";
  body["payload"] = OrderedJsonIo::fromQJson(payload);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("voiceHubId"), voiceHubId}};
  options.body = ApiBody(body);
  co_await request(QStringLiteral("/VoiceHub/command"), std::move(options));
}

QCoro::Task<> ApiClient::coverCommand(QString resource, QString idParam, QString command, QString userId,
                                      QString deviceId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), userId}, {idParam, deviceId}};
  const QString path = devicePath({resource, command});
  co_await request(path, std::move(options));
}

QCoro::Task<> ApiClient::coverSetPosition(QString resource, QString idParam, QString userId, QString deviceId,
                                          int position) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), userId},
                   {idParam, deviceId},
                   {QStringLiteral("position"), QString::number(std::clamp(position, 0, 100))}};
  const QString path = devicePath({resource, QStringLiteral("setPosition")});
  co_await request(path, std::move(options));
}

QCoro::Task<> ApiClient::updateDeviceDeepSleep(QString deviceId, QString resource, bool enabled,
                                               int offlineThresholdMinutes, int sleepIntervalMinutes, QString userId) {
  OrderedJson body = OrderedJson::object();
  body["DeepSleepEnabled"] = enabled;
  body["SleepIntervalMinutes"] = sleepIntervalMinutes;
  body["OfflineThresholdMinutes"] = offlineThresholdMinutes;
  const QString path = devicePath({QStringLiteral("Device"), resource, QStringLiteral("updateDeepSleep")});
  co_await deviceSettingsPut(path, userId, deviceId, std::move(body));
}

QCoro::Task<> ApiClient::updateTemperatureAutoUpdate(QString deviceId, bool enabled, int hour, QString userId) {
  return updateDeviceAutoUpdate(QStringLiteral("Temperature"), deviceId, enabled, hour, userId);
}

QCoro::Task<RegisteredDevice> ApiClient::registerDevice(DeviceRegistrationRequest registration) {
  const QString replacesId = deviceTrimmed(registration.replacesDeviceId);
  const QString replacesToken = deviceTrimmed(registration.replacesDeviceToken);
  const QString spaceId = deviceTrimmed(registration.spaceId);

  OrderedJson body = OrderedJson::object();
  body["DeviceName"] = registration.deviceName.toStdString();
  body["DeviceType"] = registration.deviceType.toStdString();
  body["wifiSSID"] = registration.wifiSsid.toStdString();
  if (!replacesId.isEmpty() && !replacesToken.isEmpty()) {
    body["ReplacesDeviceId"] = replacesId.toStdString();
    body["ReplacesDeviceToken"] = replacesToken.toStdString();
  }
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), registration.userId}};
  if (!spaceId.isEmpty()) options.query.append({QStringLiteral("spaceId"), spaceId});
  options.body = ApiBody(body);
  const ApiResponse response = co_await request(QStringLiteral("/Device/register"), std::move(options));
  RegisteredDevice out;
  out.deviceId = deviceText(response, QStringLiteral("deviceId"));
  out.deviceToken = deviceText(response, QStringLiteral("deviceToken"));
  out.ownerSpaceId = deviceText(response, QStringLiteral("ownerSpaceId"));
  out.spaceClaim = deviceText(response, QStringLiteral("spaceClaim"));
  co_return out;
}
