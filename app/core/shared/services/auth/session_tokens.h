#pragma once

// The tokens of a sign-in answer that the app stores itself (QR sign-in and
// the second-factor completion).

#include "core/shared/services/auth/auth_storage.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct SessionTokens {
  QString token;
  QString refreshToken;
  QString userId;
  std::optional<QString> role;
  std::optional<QString> expireDate;
  std::optional<QString> refreshTokenExpireDate;

  // Keys in camel case, then Pascal case. A present value that is not text
  // throws std::invalid_argument.
  static SessionTokens fromJson(const QJsonObject& json);
  // What `AuthStorage::save` stores for these tokens (no provider).
  AuthSessionSave toSave() const;
};
