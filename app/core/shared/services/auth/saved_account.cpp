#include "core/shared/services/auth/saved_account.h"

#include <QJsonValue>

namespace {
QString savedAccountText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    const auto whole = static_cast<qint64>(d);
    return double(whole) == d ? QString::number(whole) : QString::number(d);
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
