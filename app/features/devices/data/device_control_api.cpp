/*
 * Turns each call into one request by choosing its path, query, method and body, and leaves the
 * sending to ApiClient. Most reads go through get() and most writes through put(); where the
 * answer is of no use, sent() awaits the request and drops the response, while exceptions still
 * pass through. Apart from sent(), these are plain functions that return a task rather than
 * coroutines, so their arguments are moved on into the request before they return.
 */
#include "features/devices/data/device_control_api.h"

#include <utility>

namespace DeviceControlApi {

namespace {

// Hands on the client's task without awaiting it, so the path and options must be moved in: these
// locals are gone when the function returns. The method is left at the default of
// ApiRequestOptions.
QCoro::Task<ApiResponse> get(QString path, ApiQuery query) {
  ApiRequestOptions options;
  options.query = std::move(query);
  return ApiClient::request(std::move(path), std::move(options));
}

// The query and the body are separate: the query usually says whose or which record is meant, the
// body what to store.
QCoro::Task<ApiResponse> put(QString path, ApiQuery query, ApiBody body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = std::move(query);
  options.body = std::move(body);
  return ApiClient::request(std::move(path), std::move(options));
}

// A request whose answer no page reads.
QCoro::Task<> sent(QCoro::Task<ApiResponse> request) { co_await std::move(request); }

// The id stands inside the path here, not in the query, so it is encoded as one segment; a slash
// in it would otherwise start a new one.
QString voiceConfigPath(const QString& deviceId) {
  return QStringLiteral("/api/devices/") + ApiClient::encodePathSegment(deviceId) +
         QStringLiteral("/voice-assistant-config");
}

}  // namespace

QCoro::Task<ApiResponse> kindList(QString listPath, QString userId) {
  return get(std::move(listPath), {{QStringLiteral("userId"), std::move(userId)}});
}

// Unlike kindList(), it sends no userId.
QCoro::Task<ApiResponse> hubs() { return ApiClient::request(QStringLiteral("/Hub/getByUserId")); }

QCoro::Task<ApiResponse> stripList(QString userId) {
  return get(QStringLiteral("/Extension/getByUserId"), {{QStringLiteral("userId"), std::move(userId)}});
}

// The socket list is asked for by both the user and the strip that holds the sockets.
QCoro::Task<ApiResponse> stripSockets(QString userId, QString extensionId) {
  return get(QStringLiteral("/socket/getByExtensionId"),
             {{QStringLiteral("userId"), std::move(userId)}, {QStringLiteral("extensionId"), std::move(extensionId)}});
}

QCoro::Task<ApiResponse> user(QString userId) {
  return get(QStringLiteral("/User/get"), {{QStringLiteral("userId"), std::move(userId)}});
}

// The caller supplies the complete query; no user or device id is added here.
QCoro::Task<> update(QString path, ApiQuery query, OrderedJson body) {
  return sent(put(std::move(path), std::move(query), ApiBody(body)));
}

QCoro::Task<> remove(QString path, QString userId, QString idParam, QString deviceId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  // The name of the second parameter is itself an argument, since it differs by kind: an idParam
  // of "curtainId" gives a query with userId and curtainId.
  options.query = {{QStringLiteral("userId"), std::move(userId)}, {std::move(idParam), std::move(deviceId)}};
  return sent(ApiClient::request(std::move(path), std::move(options)));
}

// The resource is put into the path unencoded, so it has to be a plain path word: "Curtain" gives
// "/Device/Curtain/freezeState".
QCoro::Task<ApiResponse> freezeState(QString resource, QString deviceId) {
  return get(QStringLiteral("/Device/") + resource + QStringLiteral("/freezeState"),
             {{QStringLiteral("deviceId"), std::move(deviceId)}});
}

// Freezes and unfreezes by the same request: the device is named in the query and the wanted state
// is the body, such as {"frozen": true}.
QCoro::Task<> setFrozen(QString resource, QString deviceId, bool frozen) {
  return sent(put(QStringLiteral("/Device/") + resource + QStringLiteral("/freeze"),
                  {{QStringLiteral("deviceId"), std::move(deviceId)}},
                  ApiBody(QJsonObject{{QStringLiteral("frozen"), frozen}})));
}

QCoro::Task<ApiResponse> firmwareVersions(QString userId) {
  return get(QStringLiteral("/HardwareVersion/getVersions"), {{QStringLiteral("userId"), std::move(userId)}});
}

// Only builds the address and sends nothing. The version goes out under the name frameworkVersion.
QUrl firmwareDownloadUrl(const QString& deviceId, const QString& version, const QString& deviceType) {
  return ApiClient::buildUrl(QStringLiteral("/HardwareVersion/downloadByVersion"),
                             {{QStringLiteral("deviceId"), deviceId},
                              {QStringLiteral("frameworkVersion"), version},
                              {QStringLiteral("deviceType"), deviceType}});
}

// A socket is addressed by all three ids together: user, strip and socket.
QCoro::Task<ApiResponse> socketSchedule(QString userId, QString extensionId, QString socketId) {
  return get(QStringLiteral("/schedule/get"), {{QStringLiteral("userId"), std::move(userId)},
                                               {QStringLiteral("extensionId"), std::move(extensionId)},
                                               {QStringLiteral("socketId"), std::move(socketId)}});
}

// Passes the answer back to the caller, whereas saveIrSchedule() drops it.
QCoro::Task<ApiResponse> saveSocketSchedule(QString userId, OrderedJson body) {
  return put(QStringLiteral("/schedule/upsert"), {{QStringLiteral("userId"), std::move(userId)}}, ApiBody(body));
}

QCoro::Task<ApiResponse> irDevice(QString irId) {
  return get(QStringLiteral("/IR/device"), {{QStringLiteral("id"), std::move(irId)}});
}

QCoro::Task<> saveIrSchedule(QString userId, OrderedJson body) {
  return sent(put(QStringLiteral("/IRSchedule/upsert"), {{QStringLiteral("userId"), std::move(userId)}}, ApiBody(body)));
}

// The device comes before the user here, but after it in remove(). All four arguments are strings,
// so the compiler does not notice a swap.
QCoro::Task<ApiResponse> alertRules(QString path, QString idParam, QString deviceId, QString userId) {
  return get(std::move(path), {{QStringLiteral("userId"), std::move(userId)}, {std::move(idParam), std::move(deviceId)}});
}

// The query names only the user; the device the rules belong to has to follow from the path or the
// body.
QCoro::Task<ApiResponse> saveAlertRules(QString path, QString userId, OrderedJson body) {
  return put(std::move(path), {{QStringLiteral("userId"), std::move(userId)}}, ApiBody(body));
}

QCoro::Task<ApiResponse> voiceAssistantConfig(QString deviceId) { return ApiClient::request(voiceConfigPath(deviceId)); }

QCoro::Task<> setVoiceAssistantConfig(QString deviceId, OrderedJson body) {
  // The path already identifies the device, so the query is empty.
  return sent(put(voiceConfigPath(deviceId), {}, ApiBody(body)));
}

// Gives the hubs as JSON objects rather than a raw response, so the caller has no status to look
// at.
QCoro::Task<QList<QJsonObject>> voiceHubs(QString userId) { return ApiClient::getVoiceHubsByUser(std::move(userId)); }

// The values go on as given, with no range check on the volume here. The wake word and the voice
// are neighbouring strings, so mind their order.
QCoro::Task<> setVoiceHubSettings(QString userId, QString deviceId, QString wakeWord, QString voice, int volume,
                                  bool muted) {
  return ApiClient::updateVoiceHubSettings(std::move(userId), std::move(deviceId), std::move(wakeWord),
                                           std::move(voice), volume, muted);
}

QCoro::Task<ApiResponse> voiceHubRules(QString userId, QString voiceHubId) {
  return get(QStringLiteral("/VoiceHub/rules/get"),
             {{QStringLiteral("userId"), std::move(userId)}, {QStringLiteral("voiceHubId"), std::move(voiceHubId)}});
}

// The rules and the enabled flag are saved by one call, so a caller that changes only one of them
// must still pass the other.
QCoro::Task<> saveVoiceHubRules(QString userId, QString voiceHubId, OrderedJson rules, bool enabled) {
  return ApiClient::upsertVoiceHubRules(std::move(userId), std::move(voiceHubId), std::move(rules), enabled);
}

// The payload is forwarded unchanged, so its form is up to the caller.
QCoro::Task<> sendVoiceHubCommand(QString userId, QString voiceHubId, QJsonObject payload) {
  return ApiClient::sendVoiceHubCommand(std::move(userId), std::move(voiceHubId), std::move(payload));
}

}  // namespace DeviceControlApi
