/*
 * Sends the call requests through the REST client and turns their loosely shaped JSON answers into
 * typed values. Each request awaits the client, replaces missing data with an empty object,
 * unwraps the record and hands it to the type's own parser. The coroutines take their arguments by
 * value, because a reference could dangle once they suspend. What they throw, argument checks
 * included, reaches the caller when it awaits the task.
 */
#include "features/calls/services/call_api.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <stdexcept>

QJsonObject CallApi::iceConfigurationMap(const QJsonObject& data) {
  QJsonObject map = data;
  if (map.value(QLatin1String("value")).isObject())
    map = map.value(QLatin1String("value")).toObject();
  else if (map.value(QLatin1String("data")).isObject())
    map = map.value(QLatin1String("data")).toObject();
  // Runs after the unwrapping, so that it works on the fields themselves and not on the wrapper's
  // key.
  map = CallJson::normalizeKeys(map);
  for (const char* key : {"iceServers", "credentialTtlSeconds", "credentialExpiresAt"}) {
    const QString exact = QString::fromLatin1(key);
    const QJsonValue lower = map.value(exact.toLower());
    // A field already present under its exact name wins, and a null lower-case form is not copied.
    // With only "iceservers" left in the map, its value is added as "iceServers" too.
    if (!map.contains(exact) && !lower.isUndefined() && !lower.isNull()) map.insert(exact, lower);
  }
  return map;
}

QCoro::Task<WebRtcConfiguration> CallApi::loadIceConfiguration() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Call/ice-config"));
  co_return WebRtcConfiguration::fromMap(iceConfigurationMap(response.data.value_or(QJsonObject())));
}

// The first key that holds a list or an object decides, and a scalar under a key is passed over.
// An empty list therefore means no records, even when a later key holds some, and list items that
// aren't objects are dropped.
QList<QJsonObject> CallApi::callLogRecords(const QJsonObject& data) {
  QList<QJsonObject> out;
  for (const char* key : {"items", "Items", "value", "data"}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isArray()) {
      for (const QJsonValue& item : v.toArray())
        if (item.isObject()) out.append(item.toObject());
      return out;
    }
    if (v.isObject()) return {v.toObject()};
  }
  // None of the keys held a list or an object, so the object itself is the record: {"id": "7"}
  // gives one entry, {} gives none.
  if (!data.isEmpty()) out.append(data);
  return out;
}

QCoro::Task<QList<CallLogDto>> CallApi::fetchCallLogs() {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("limit"), QStringLiteral("200")}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Call/logs"), options);
  QList<CallLogDto> records;
  for (const QJsonObject& record : callLogRecords(response.data.value_or(QJsonObject())))
    records.append(CallLogDto::fromJson(record));
  co_return records;
}

QCoro::Task<CallLogDto> CallApi::createCallLog(CallLogCreateRequest request) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
  options.body = ApiBody(request.toJson());
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Call/logs"), options);
  // A list or a scalar arrives wrapped under "value"; only a map is a record.
  const QJsonObject data = response.data.value_or(QJsonObject());
  QJsonObject record;
  // Here "data" is tried before "value", the reverse of the ICE and token answers. A bare object
  // passes as the record only without a "value" key, so a wrapped list such as {"value": []} ends
  // in the throw.
  if (data.value(QLatin1String("data")).isObject())
    record = data.value(QLatin1String("data")).toObject();
  else if (data.value(QLatin1String("value")).isObject())
    record = data.value(QLatin1String("value")).toObject();
  else if (response.data && !data.contains(QLatin1String("value")))
    record = data;
  else
    throw std::runtime_error("Unexpected response when creating call log");
  co_return CallLogDto::fromJson(record);
}

QCoro::Task<bool> CallApi::deleteCallLog(QString id) {
  // An empty id would leave the path at "/Call/logs/", which names no single entry.
  if (id.isEmpty()) throw std::invalid_argument("Call log id is required");
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  const ApiResponse response =
      co_await ApiClient::request(QStringLiteral("/Call/logs/") + ApiClient::encodePathSegment(id), options);
  co_return response.success;
}

bool CallApi::isRoomIdShaped(const QString& roomId) {
  static const QRegularExpression shape(QStringLiteral(
      "^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
  // The pattern lets each brace be missing on its own; the second test demands both or neither, so
  // an id with only the opening brace is refused.
  return shape.match(roomId).hasMatch() && roomId.startsWith(QLatin1Char('{')) == roomId.endsWith(QLatin1Char('}'));
}

QCoro::Task<LiveKitJoinToken> CallApi::fetchLiveKitToken(QString roomId) {
  if (!isRoomIdShaped(roomId)) throw std::invalid_argument("not a call room id");
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  const ApiResponse response = co_await ApiClient::request(
      QStringLiteral("/Call/rooms/") + ApiClient::encodePathSegment(roomId) + QStringLiteral("/livekit-token"), options);
  QJsonObject data = response.data.value_or(QJsonObject());
  if (data.value(QLatin1String("value")).isObject())
    data = data.value(QLatin1String("value")).toObject();
  else if (data.value(QLatin1String("data")).isObject())
    data = data.value(QLatin1String("data")).toObject();
  const QString token = data.value(QLatin1String("token")).toString();
  // A missing token and one that isn't a string both read as empty, so this one test covers them.
  // A missing URL doesn't throw and is passed on empty.
  if (token.isEmpty())
    throw std::logic_error(QStringLiteral("no LiveKit token in the response for room %1 \u2014 the SFU is not available "
                                          "for this call. Check GroupCalls:Sfu:Enabled and the LiveKit:* config on the "
                                          "backend.")
                               .arg(roomId)
                               .toStdString());
  co_return LiveKitJoinToken{token, data.value(QLatin1String("url")).toString()};
}
