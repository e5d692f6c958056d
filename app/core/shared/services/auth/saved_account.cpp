#include "core/shared/services/auth/saved_account.h"

#include "core/shared/utils/checked_integer.h"

#include <QJsonValue>

namespace {
QString savedAccountText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    if (const auto whole = CheckedInteger::exact(v)) return QString::number(*whole);
    return QString::number(v.toDouble());
  }
  return {};
}
}  // namespace

SavedAccount SavedAccount::fromJson(const QJsonObject& json) {
  SavedAccount a;
  a.userId = savedAccountText(json, "userId");
  a.email = savedAccountText(json, "email");
  a.displayName = savedAccountText(json, "displayName");
  a.avatarUrl = savedAccountText(json, "avatarUrl");
  a.token = savedAccountText(json, "token");
  a.refreshToken = savedAccountText(json, "refreshToken");
  a.role = savedAccountText(json, "role");
  a.expireDate = savedAccountText(json, "expireDate");
  a.refreshTokenExpireDate = savedAccountText(json, "refreshTokenExpireDate");
  a.provider = savedAccountText(json, "provider");
  a.providerToken = savedAccountText(json, "providerToken");
  return a;
}

QJsonObject SavedAccount::toJson() const {
  return QJsonObject{{"userId", userId},
                     {"email", email},
                     {"displayName", displayName},
                     {"avatarUrl", avatarUrl},
                     {"token", token},
                     {"refreshToken", refreshToken},
                     {"role", role},
                     {"expireDate", expireDate},
                     {"refreshTokenExpireDate", refreshTokenExpireDate},
                     {"provider", provider},
                     {"providerToken", providerToken}};
}

SavedAccount SavedAccount::copyWith(const Changes& c) const {
  SavedAccount a = *this;
  if (c.email) a.email = *c.email;
  if (c.displayName) a.displayName = *c.displayName;
  if (c.avatarUrl) a.avatarUrl = *c.avatarUrl;
  if (c.token) a.token = *c.token;
  if (c.refreshToken) a.refreshToken = *c.refreshToken;
  if (c.role) a.role = *c.role;
  if (c.expireDate) a.expireDate = *c.expireDate;
  if (c.refreshTokenExpireDate) a.refreshTokenExpireDate = *c.refreshTokenExpireDate;
  if (c.provider) a.provider = *c.provider;
  if (c.providerToken) a.providerToken = *c.providerToken;
  return a;
}

SavedAccount::Changes SavedAccount::nonEmptyFieldsOf(const SavedAccount& o) {
  const auto given = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
  return Changes{given(o.email),        given(o.displayName),  given(o.avatarUrl),
                 given(o.token),        given(o.refreshToken), given(o.role),
                 given(o.expireDate),   given(o.refreshTokenExpireDate), given(o.provider),
                 given(o.providerToken)};
}
