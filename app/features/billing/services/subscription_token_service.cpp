#include "features/billing/services/subscription_token_service.h"

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <exception>

namespace {

const QString kTokenKey = QStringLiteral("subscription_token");
const QString kCreatedKey = QStringLiteral("subscription_token_created_at");
const QString kExpiresKey = QStringLiteral("subscription_token_expires_at");

QDateTime epoch() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }

QDateTime tokenTime(const QJsonObject& json, QLatin1String key) {
  const QDateTime at = QDateTime::fromString(JsonRead::optString(json.value(key)).value_or(QString()).trimmed(),
                                             Qt::ISODateWithMs);
  return at.isValid() ? at.toUTC() : epoch();
}

qint64 rateLimit(const QJsonValue& v) {
  if (v.isDouble() && std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) < 9.0e15)
    return static_cast<qint64>(std::trunc(v.toDouble()));
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return 1000;
}

// The stored record: the token with the user it was made for.
QString storedRecord(const QString& token, const QString& userId) {
  return QString::fromUtf8(QJsonDocument(QJsonObject{{"userId", userId}, {"token", token}}).toJson(QJsonDocument::Compact));
}

QString currentUser() { return AccountSession::current().userId(); }

}  // namespace

QJsonObject SubscriptionToken::toJson() const {
  return QJsonObject{{"id", id},
                     {"userId", userId},
                     {"scopes", QJsonArray::fromStringList(scopes)},
                     {"createdDate", createdDate.toUTC().toString(Qt::ISODateWithMs)},
                     {"expiresAt", expiresAt.toUTC().toString(Qt::ISODateWithMs)},
                     {"lastUsedAt", QJsonValue::Null},
                     {"usageCount", usageCount},
                     {"isActive", isActive},
                     {"rateLimitPerHour", rateLimitPerHour}};
}

SubscriptionTokenCreateResponse SubscriptionTokenCreateResponse::fromJson(const QJsonObject& json) {
  SubscriptionTokenCreateResponse r;
  r.token = JsonRead::optString(json.value(QLatin1String("token"))).value_or(QString());
  r.id = JsonRead::optString(json.value(QLatin1String("id"))).value_or(QString());
  r.userId = JsonRead::optString(json.value(QLatin1String("userId"))).value_or(QString());
  const QJsonValue scopes = json.value(QLatin1String("scopes"));
  for (const QJsonValue& s : scopes.toArray())
    if (auto text = JsonRead::optString(s)) r.scopes.append(*text);
  r.createdDate = tokenTime(json, QLatin1String("createdDate"));
  r.expiresAt = tokenTime(json, QLatin1String("expiresAt"));
  r.rateLimitPerHour = rateLimit(json.value(QLatin1String("rateLimitPerHour")));
  r.usageCount = 0;
  r.isActive = true;
  return r;
}

QStringList SubscriptionTokenService::storedKeys() { return {kTokenKey, kCreatedKey, kExpiresKey}; }

QCoro::Task<std::optional<QString>> SubscriptionTokenService::getStoredToken() {
  const QString user = currentUser();
  if (user.isEmpty()) co_return std::nullopt;
  try {
    const std::optional<QString> stored = co_await SecureStore::instance().read(kTokenKey);
    if (!stored) co_return std::nullopt;
    const QJsonObject record = JsonRead::parseObject(stored->toUtf8());
    if (record.value(QLatin1String("userId")).toString() != user) co_return std::nullopt;
    const QString token = record.value(QLatin1String("token")).toString();
    if (token.isEmpty()) co_return std::nullopt;
    co_return token;
  } catch (...) {
    // A token that cannot be read counts as none, and a new one is made.
    co_return std::nullopt;
  }
}

QCoro::Task<bool> SubscriptionTokenService::hasValidToken() {
  const std::optional<QString> token = co_await getStoredToken();
  if (!token) co_return false;
  try {
    const std::optional<QString> expires = co_await SecureStore::instance().read(kExpiresKey);
    if (!expires) co_return false;
    const QDateTime at = QDateTime::fromString(expires->trimmed(), Qt::ISODateWithMs);
    co_return at.isValid() && Clock::instance().nowUtc() < at;
  } catch (...) {
    // An expiry that cannot be read counts as expired, and a new token is made.
    co_return false;
  }
}

QCoro::Task<QString> SubscriptionTokenService::ensureToken() {
  const bool valid = co_await hasValidToken();
  if (valid) {
    const std::optional<QString> stored = co_await getStoredToken();
    if (stored) co_return *stored;
  }
  const SubscriptionTokenCreateResponse created = co_await createToken();
  co_return created.token;
}

QCoro::Task<SubscriptionTokenCreateResponse> SubscriptionTokenService::createToken() {
  const QString user = currentUser();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.reportFailures = false;
  options.cacheOffline = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/SubscriptionToken/Create"), std::move(options));
  if (!answer.data)
    throw ApiException(answer.status, QStringLiteral("Failed to create subscription token: ") + answer.message, answer.code);
  const SubscriptionTokenCreateResponse created = SubscriptionTokenCreateResponse::fromJson(*answer.data);
  SecureStore& store = SecureStore::instance();
  co_await store.write(kTokenKey, storedRecord(created.token, user));
  co_await store.write(kCreatedKey, created.createdDate.toUTC().toString(Qt::ISODateWithMs));
  co_await store.write(kExpiresKey, created.expiresAt.toUTC().toString(Qt::ISODateWithMs));
  co_return created;
}

QCoro::Task<QProcessEnvironment> SubscriptionTokenService::childEnvironment(QProcessEnvironment base) {
  const QString token = co_await ensureToken();
  base.insert(QString::fromLatin1(environmentName), token);
  co_return base;
}
