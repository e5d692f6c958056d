/*
 * Talks to the notification inbox over HTTP and turns the JSON answers into pages, counts and
 * settings. The public operations build their options and go through call(), which sends the
 * request, unwraps the answer with objectOf() and turns exceptions into InboxFailure, so callers
 * have one failure type to handle. An empty space or category is treated like an absent one and
 * left out of the query.
 */
#include "features/notifications/data/http_notification_inbox_gateway.h"

#include "core/shared/services/api/api_id_segment.h"
#include "features/notifications/data/inbox_read.h"

#include <QJsonArray>

#include <algorithm>

namespace {
void inboxAddSpace(ApiRequestOptions& options, const std::optional<QString>& spaceId) {
  if (spaceId && !spaceId->isEmpty()) options.query.append({QStringLiteral("spaceId"), *spaceId});
}

// The first key unless its value is null, then the Pascal-case one.
std::optional<QJsonValue> inboxFirstNotNull(const QJsonObject& object, const char* camel, const char* pascal) {
  const QJsonValue v = object.value(QLatin1String(camel));
  if (!v.isUndefined() && !v.isNull()) return v;
  // A null under this second key is returned as a null value; nullopt means the second key is
  // missing as well.
  const QJsonValue w = object.value(QLatin1String(pascal));
  if (w.isUndefined()) return std::nullopt;
  return w;
}

// Clamps before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
// count.
int inboxClampedInt(qint64 n) { return static_cast<int>(std::clamp<qint64>(n, INT_MIN, INT_MAX)); }
}  // namespace

HttpNotificationInboxGateway& HttpNotificationInboxGateway::shared() {
  static HttpNotificationInboxGateway gateway;
  return gateway;
}

QJsonObject HttpNotificationInboxGateway::objectOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  // Answers may come wrapped: {"data":{"changed":3}} yields {"changed":3}, while a bare
  // {"changed":3} is returned as it is. "data" is looked at only when "value" is missing or null,
  // and a wrapper that holds no object leaves the whole answer in place.
  QJsonValue inner = data->value(QStringLiteral("value"));
  if (inner.isUndefined() || inner.isNull()) inner = data->value(QStringLiteral("data"));
  if (inner.isObject()) return inner.toObject();
  return *data;
}

// Path and options are taken by value so that they live in the coroutine's own frame while the
// request is suspended. Only an ApiException carries a status and code into the failure; the
// general handlers pass on just a message.
QCoro::Task<QJsonObject> HttpNotificationInboxGateway::call(QString path, ApiRequestOptions options) {
  try {
    const ApiResponse response = co_await ApiClient::request(path, options);
    co_return objectOf(response.data);
  } catch (const ApiException& e) {
    throw InboxFailure(e.message(), e.status(), e.code());
  } catch (const InboxFailure&) {
    throw;
  } catch (const std::exception& e) {
    throw InboxFailure(QString::fromUtf8(e.what()));
  } catch (...) {
    throw InboxFailure(QStringLiteral("Unknown error"));
  }
}

QCoro::Task<InboxPage> HttpNotificationInboxGateway::list(std::optional<QString> category, std::optional<QString> spaceId,
                                                          bool unreadOnly, std::optional<QDateTime> before) {
  ApiRequestOptions options;
  inboxAddSpace(options, spaceId);
  if (category && !category->isEmpty()) options.query.append({QStringLiteral("category"), *category});
  if (unreadOnly) options.query.append({QStringLiteral("unreadOnly"), QStringLiteral("true")});
  // Converted to UTC so the text names the same instant whatever the local time zone, with
  // milliseconds kept to cut the list precisely.
  if (before) options.query.append({QStringLiteral("before"), before->toUTC().toString(Qt::ISODateWithMs)});
  options.query.append({QStringLiteral("take"), QStringLiteral("100")});
  const QJsonObject answer = co_await call(QStringLiteral("/notification/inbox"), options);
  co_return InboxPage::fromJson(answer);
}

QCoro::Task<bool> HttpNotificationInboxGateway::markRead(QString id) {
  QString segment;
  // This runs outside call(), so its ApiException has to be translated here; an id that is refused
  // ends the operation before a request is sent.
  try {
    segment = ApiPath::idSegment(id);
  } catch (const ApiException& e) {
    throw InboxFailure(e.message(), e.status(), e.code());
  }
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject());
  const QJsonObject answer = co_await call(QStringLiteral("/notification/inbox/") + segment + QStringLiteral("/read"), options);
  const auto changed = inboxFirstNotNull(answer, "changed", "Changed");
  // True only for a JSON true or the exact string "true"; a missing key, null or a number such as
  // 1 gives false.
  co_return changed && ((changed->isBool() && changed->toBool()) ||
                        (changed->isString() && changed->toString() == QLatin1String("true")));
}

QCoro::Task<int> HttpNotificationInboxGateway::markAllRead(std::optional<QString> spaceId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject());
  inboxAddSpace(options, spaceId);
  const QJsonObject answer = co_await call(QStringLiteral("/notification/inbox/read-all"), options);
  // The space only narrows the request through the query, while the body stays an empty object.
  co_return inboxClampedInt(InboxRead::integer(inboxFirstNotNull(answer, "changed", "Changed")));
}

QCoro::Task<int> HttpNotificationInboxGateway::unreadCount(std::optional<QString> spaceId) {
  ApiRequestOptions options;
  inboxAddSpace(options, spaceId);
  const QJsonObject answer = co_await call(QStringLiteral("/notification/inbox/unread-count"), options);
  co_return inboxClampedInt(InboxRead::integer(inboxFirstNotNull(answer, "unreadCount", "UnreadCount")));
}

QCoro::Task<InboxSettings> HttpNotificationInboxGateway::settings() {
  const QJsonObject answer = co_await call(QStringLiteral("/notification/inbox/settings"), ApiRequestOptions());
  co_return InboxSettings::fromJson(answer);
}

QCoro::Task<InboxSettings> HttpNotificationInboxGateway::setSettings(QSet<QString> muted) {
  // A QSet has no fixed order, so sorting makes the same choice produce the same request body.
  QStringList sorted(muted.begin(), muted.end());
  sorted.sort();
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(QJsonObject{{QStringLiteral("muted"), QJsonArray::fromStringList(sorted)}});
  const QJsonObject answer = co_await call(QStringLiteral("/notification/inbox/settings"), options);
  // The result is read from the server's answer, not from the set that was sent, so the caller
  // should take over what comes back.
  co_return InboxSettings::fromJson(answer);
}
