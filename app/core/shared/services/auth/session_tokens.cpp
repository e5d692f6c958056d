#include "core/shared/services/auth/session_tokens.h"

#include "core/shared/utils/json_read.h"

#include <stdexcept>

namespace {
std::optional<QString> sessionTokenText(const QJsonObject& json, QStringView key) {
  const QJsonValue v = JsonRead::field(json, key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw std::invalid_argument("a session token value is not text");
  return v.toString();
}
}  // namespace

SessionTokens SessionTokens::fromJson(const QJsonObject& json) {
  SessionTokens t;
  t.token = sessionTokenText(json, u"token").value_or(QString());
  t.refreshToken = sessionTokenText(json, u"refreshToken").value_or(QString());
  t.userId = sessionTokenText(json, u"userId").value_or(QString());
  t.role = sessionTokenText(json, u"role");
  t.expireDate = sessionTokenText(json, u"expireDate");
  t.refreshTokenExpireDate = sessionTokenText(json, u"refreshTokenExpireDate");
  return t;
}

AuthSessionSave SessionTokens::toSave() const {
  AuthSessionSave save;
  save.token = token;
  save.refreshToken = refreshToken;
  save.userId = userId;
  save.role = role;
  save.expireDateUtc = expireDate;
  save.refreshExpireDateUtc = refreshTokenExpireDate;
  return save;
}
