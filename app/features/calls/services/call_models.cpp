/*
 * Turns the backend's ICE answer into typed values and reads loosely typed call payloads as text.
 * A response body is unwrapped by fromResponseBody, read by WebRtcConfiguration::fromMap, and each
 * server object in it goes on to WebRtcIceServerConfig::fromMap. Both fromMap functions run
 * normalizeKeys first, and their lookups depend on the spellings it adds. Entries of the wrong
 * type are skipped, so a partly readable answer still gives a configuration.
 */
#include "features/calls/services/call_models.h"

#include "core/observability/app_errors.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonArray>

namespace CallJson {

// QJsonObject iterates in key order, capitals first. With both "Urls" and "urls" present, the
// value left under "urls" is therefore the one that came under the lower-case key.
QJsonObject normalizeKeys(const QJsonObject& source) {
  QJsonObject out;
  for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
    const QString key = it.key();
    out.insert(key, it.value());
    out.insert(key.toLower(), it.value());
    if (!key.isEmpty()) out.insert(JsonRead::camel(key), it.value());
  }
  return out;
}

}  // namespace CallJson

namespace {

// A null under the first key counts as missing; the alternative is returned as found, so callers
// must still check its type.
QJsonValue firstOf(const QJsonObject& map, const char* key, const char* alternative) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (!v.isUndefined() && !v.isNull()) return v;
  return map.value(QLatin1String(alternative));
}

// Only STUN and TURN addresses reach the media engine; anything else the
// backend hands out (an http address, say) is dropped and noted.
bool isIceUrl(const QString& url) {
  const QString scheme = url.section(u':', 0, 0).trimmed().toLower();
  const bool known = url.contains(u':') && (scheme == u"stun" || scheme == u"stuns" || scheme == u"turn" || scheme == u"turns");
  if (!known) {
    // Text without a colon would come back whole as the scheme, so "none" stands in for it. Only
    // the scheme, at most 16 characters, reaches the log and the breadcrumb, not the rest of the
    // address.
    const QString shown = url.contains(u':') ? scheme.left(16) : QStringLiteral("none");
    qWarning("ICE server URL dropped: scheme \"%s\"", qPrintable(shown));
    AppErrors::breadcrumb(QStringLiteral("ICE server URL dropped"), QStringLiteral("call.ice"),
                          {{QStringLiteral("scheme"), shown}}, QStringLiteral("warning"));
  }
  return known;
}

std::optional<QString> valueText(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return JsonRead::optString(v);
}

}  // namespace

WebRtcIceServerConfig WebRtcIceServerConfig::fromMap(const QJsonObject& raw) {
  const QJsonObject map = CallJson::normalizeKeys(raw);
  WebRtcIceServerConfig server;
  const QJsonValue urls = firstOf(map, "urls", "url");
  if (urls.isArray()) {
    for (const QJsonValue& u : urls.toArray()) {
      const QString text = JsonRead::optString(u).value_or(QString());
      if (!text.isEmpty() && isIceUrl(text)) server.urls << text;
    }
  } else if (urls.isString() && !urls.toString().isEmpty() && isIceUrl(urls.toString())) {
    server.urls << urls.toString();
  }
  server.username = valueText(map.value(QLatin1String("username")));
  server.credential = valueText(map.value(QLatin1String("credential")));
  return server;
}

QJsonObject WebRtcIceServerConfig::toJson() const {
  QJsonObject out{{QStringLiteral("urls"), QJsonArray::fromStringList(urls)}};
  if (username) out.insert(QStringLiteral("username"), *username);
  if (credential) out.insert(QStringLiteral("credential"), *credential);
  return out;
}

WebRtcConfiguration WebRtcConfiguration::fromMap(const QJsonObject& raw) {
  const QJsonObject map = CallJson::normalizeKeys(raw);
  WebRtcConfiguration config;
  // An upper-case "ICESERVERS" normalizes to "iceservers" and "iCESERVERS", never to "iceServers",
  // hence the second spelling.
  const QJsonValue servers = firstOf(map, "iceServers", "iceservers");
  if (servers.isArray()) {
    for (const QJsonValue& s : servers.toArray()) {
      if (!s.isObject()) continue;
      WebRtcIceServerConfig server = WebRtcIceServerConfig::fromMap(s.toObject());
      // A server whose addresses were all dropped is left out, which keeps the list to servers
      // with a URL.
      if (!server.urls.isEmpty()) config.iceServers << server;
    }
  }
  const QJsonValue expiry = firstOf(map, "credentialExpiresAt", "expiresAt");
  if (expiry.isString() && !expiry.toString().isEmpty()) config.credentialExpiresAt = UtcTime::parse(expiry.toString());
  const std::optional<QString> ttl = valueText(firstOf(map, "credentialTtlSeconds", "credentialttlseconds"));
  if (ttl) {
    bool ok = false;
    const qint64 seconds = ttl->trimmed().toLongLong(&ok);
    // Text that is not a whole number, such as "3600s", leaves the lifetime unset instead of
    // turning it into 0.
    if (ok) config.credentialTtlSeconds = seconds;
  }
  return config;
}

WebRtcConfiguration WebRtcConfiguration::fromResponseBody(const QJsonValue& body) {
  if (!body.isObject()) return {};
  const QJsonObject map = body.toObject();
  QJsonValue inner = QJsonValue(map);
  // The body is not normalized yet, so both capitalizations are listed. A null wrapper is passed
  // over, but the first non-null one decides: if it is not an object, the result is an empty
  // configuration.
  for (const char* key : {"data", "value", "Data", "Value"}) {
    const QJsonValue v = map.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) {
      inner = v;
      break;
    }
  }
  if (!inner.isObject()) return {};
  return fromMap(inner.toObject());
}

QString CallJson::firstOf(const QJsonObject& payload, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = payload.value(QLatin1String(key));
    // The first key with a non-null value ends the search, even when that value is an object or
    // array and so reads as empty text.
    if (!v.isUndefined() && !v.isNull()) return text(v);
  }
  return {};
}

bool CallJson::is(const QJsonObject& payload, const char* key, const char* word) {
  return text(payload.value(QLatin1String(key))) == QLatin1String(word);
}

QString CallJson::text(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // 17 significant digits let a double survive the trip through text: 42 reads "42", while 0.1
  // reads "0.10000000000000001".
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}
