/*
 * Reads the support access endpoints into plain structs and posts the revocation of a grant. A
 * read takes its options from accessRead(), waits for the client, picks the list out with
 * accessList() and lets fromJson() build each entry. Ids and descriptive texts are read leniently,
 * while a wrong list, code or time left throws MySupportAccessFormatError. Such errors, like those
 * of the client, pass through to the caller, who can turn them into display text with
 * failureText().
 */
#include "features/support_consent/data/my_support_access_gateway.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace {

// A value's text form, as the server's other readers give it; empty when absent or null.
QString accessTextForm(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Whole numbers print without a fraction or exponent, so a numeric id of 42 reads "42".
      // Below 9e15 a double still holds every integer exactly and the cast to qint64 is in range.
      // Others keep 17 digits, enough to read the same double back.
      if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Lists and objects have no text form here and also read as empty.
    default:
      return QString();
  }
}

bool accessPresent(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// The list under `key` of the answer's data: a missing list is empty, anything else than a list fails.
QJsonArray accessList(const ApiResponse& response, const QString& key) {
  // An answer without a data object is treated like one without the key: an empty list, not a
  // failure.
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue v = data.value(key);
  if (!accessPresent(v)) return {};
  if (!v.isArray()) throw MySupportAccessFormatError("The support access answer holds no list");
  return v.toArray();
}

ApiRequestOptions accessRead() {
  ApiRequestOptions options;
  options.cacheOffline = false;
  return options;
}

}  // namespace

MySupportAccessRequest MySupportAccessRequest::fromJson(const QJsonObject& json) {
  MySupportAccessRequest r;
  r.grantId = accessTextForm(json.value(QStringLiteral("grantId")));
  const QJsonValue code = json.value(QStringLiteral("code"));
  if (accessPresent(code)) {
    if (!code.isString()) throw MySupportAccessFormatError("The support access code is not text");
    const QString trimmed = code.toString().trimmed();
    // A code of blanks only stays unset, so hasCode() is false for it.
    if (!trimmed.isEmpty()) r.code = trimmed;
  }
  const QString delivery = accessTextForm(json.value(QStringLiteral("codeDelivery")));
  // Assigned only when present, so an absent or null value keeps the default "app". The empty text
  // would otherwise replace it and count as e-mail.
  if (accessPresent(json.value(QStringLiteral("codeDelivery")))) r.codeDelivery = delivery;
  r.requestedBy = accessTextForm(json.value(QStringLiteral("requestedBy")));
  r.reason = accessTextForm(json.value(QStringLiteral("reason")));
  r.scopeDescription = accessTextForm(json.value(QStringLiteral("scopeDescription")));
  const QJsonValue seconds = json.value(QStringLiteral("expiresInSeconds"));
  if (accessPresent(seconds)) {
    if (!seconds.isDouble()) throw MySupportAccessFormatError("The code's time left is not a number");
    const double s = std::trunc(seconds.toDouble());
    // Limited before the cast, because converting a double outside int's range is undefined. 59.9
    // gives 59, 2.5e9 gives 1000000000, and a negative time stays negative.
    r.secondsLeft = !std::isfinite(s) ? 0 : s > 1e9 ? 1000000000 : s < -1e9 ? -1000000000 : static_cast<int>(s);
  }
  return r;
}

std::optional<QDateTime> MySupportAccessSession::utc(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  // Second try for date-times the first format does not accept. With an offset, 10:00+02:00
  // becomes 08:00 UTC.
  if (!parsed.isValid()) parsed = QDateTime::fromString(t, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  // A time without a zone comes back as local time, which is what it means.
  return parsed.toUTC();
}

MySupportAccessSession MySupportAccessSession::fromJson(const QJsonObject& json) {
  MySupportAccessSession s;
  s.grantId = accessTextForm(json.value(QStringLiteral("grantId")));
  s.supportEmail = accessTextForm(json.value(QStringLiteral("supportEmail")));
  s.reason = accessTextForm(json.value(QStringLiteral("reason")));
  s.scopeDescription = accessTextForm(json.value(QStringLiteral("scopeDescription")));
  // An unreadable time leaves this unset instead of failing the read, and hasExpired() then stays
  // false for the session.
  s.sessionExpiresUtc = utc(accessTextForm(json.value(QStringLiteral("sessionExpiresUtc"))));
  return s;
}

const MySupportAccessGateway& MySupportAccessGateway::instance() {
  static const MySupportAccessGateway gateway;
  return gateway;
}

// An entry that is an object but carries a malformed code or time left throws out of the loop, so
// the whole read fails, not just that entry.
QCoro::Task<QList<MySupportAccessRequest>> MySupportAccessGateway::pendingRequests() const {
  const QString path = QStringLiteral("/support/access/my-pending-code");
  const ApiRequestOptions options = accessRead();
  // `path` and `options` are locals of the coroutine, so they stay alive while the request is
  // suspended.
  const ApiResponse response = co_await ApiClient::request(path, options);
  QList<MySupportAccessRequest> out;
  for (const QJsonValue& entry : accessList(response, QStringLiteral("codes")))
    if (entry.isObject()) out.append(MySupportAccessRequest::fromJson(entry.toObject()));
  co_return out;
}

// Parses the first entry alone, so a malformed later one, which would fail pendingRequests(), does
// no harm here.
QCoro::Task<std::optional<MySupportAccessRequest>> MySupportAccessGateway::firstPendingRequest() const {
  const QString path = QStringLiteral("/support/access/my-pending-code");
  const ApiRequestOptions options = accessRead();
  const ApiResponse response = co_await ApiClient::request(path, options);
  const QJsonArray codes = accessList(response, QStringLiteral("codes"));
  if (codes.isEmpty()) co_return std::nullopt;
  if (!codes.first().isObject()) throw MySupportAccessFormatError("The pending request is not an object");
  co_return MySupportAccessRequest::fromJson(codes.first().toObject());
}

QCoro::Task<QList<MySupportAccessSession>> MySupportAccessGateway::activeSessions() const {
  const QString path = QStringLiteral("/support/access/my-active");
  const ApiRequestOptions options = accessRead();
  const ApiResponse response = co_await ApiClient::request(path, options);
  QList<MySupportAccessSession> out;
  for (const QJsonValue& entry : accessList(response, QStringLiteral("sessions")))
    if (entry.isObject()) out.append(MySupportAccessSession::fromJson(entry.toObject()));
  co_return out;
}

// The id is taken by value so that the coroutine owns it however long the caller's string lives.
// The path is built before the request, so an id refused by idSegment() sends nothing.
QCoro::Task<> MySupportAccessGateway::close(QString grantId) const {
  const QString path = QStringLiteral("/support/access/my-grants/") + ApiPath::idSegment(grantId) + QStringLiteral("/revoke");
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject());
  (void)co_await ApiClient::request(path, options);
}

// The specific types are tried first because they carry their own message; what() is the last
// resort. An ApiException with a blank message falls back to its toString(), so the user does not
// get an empty line.
QString MySupportAccessGateway::failureText(const std::exception& error) {
  if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
    if (!api->message().trimmed().isEmpty()) return api->message();
    return api->toString();
  }
  if (const auto* limited = dynamic_cast<const RateLimitedException*>(&error)) return limited->message();
  QString text = QString::fromUtf8(error.what());
  const qsizetype at = text.indexOf(QLatin1String("Exception: "));
  if (at >= 0) text.remove(at, 11);
  return text;
}
