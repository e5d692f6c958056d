#pragma once

// What the backend hands out for peer connections: ICE servers with their
// short-lived TURN credentials, read leniently (camel, Pascal or upper-case
// keys; the configuration bare or wrapped once more).

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QList>

#include <initializer_list>
#include <optional>

namespace CallJson {
// Every key kept as it is, in lower case, and with only its first character
// lower-cased; a later key overwrites an earlier one that came out the same.
QJsonObject normalizeKeys(const QJsonObject& source);
// A payload value as text: a string as it is, a number or a flag as it
// reads, anything else (a missing key among them) empty.
QString text(const QJsonValue& value);
// The first of `keys` the payload has, as text; empty without one.
QString firstOf(const QJsonObject& payload, std::initializer_list<const char*> keys);
// Whether the payload's `key` reads `word`.
bool is(const QJsonObject& payload, const char* key, const char* word);
}  // namespace CallJson

struct WebRtcIceServerConfig {
  QStringList urls;
  std::optional<QString> username;
  std::optional<QString> credential;

  static WebRtcIceServerConfig fromMap(const QJsonObject& map);
  // What the engine takes: "urls" always, "username" and "credential" when present.
  QJsonObject toJson() const;
};

struct WebRtcConfiguration {
  QList<WebRtcIceServerConfig> iceServers;  // only servers with a URL
  std::optional<qint64> credentialTtlSeconds;
  std::optional<QDateTime> credentialExpiresAt;  // UTC

  static WebRtcConfiguration fromMap(const QJsonObject& map);
  // A decoded answer body fetched by the caller itself.
  static WebRtcConfiguration fromResponseBody(const QJsonValue& body);
};
