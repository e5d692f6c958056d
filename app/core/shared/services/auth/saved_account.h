#pragma once

// One signed-in account kept on this computer, with its own tokens. Every
// field is text; a value the app does not have is empty.

#include <QJsonObject>
#include <QString>

struct SavedAccount {
  QString userId;
  QString email;
  QString displayName;
  QString avatarUrl;
  QString token;
  QString refreshToken;
  QString role;
  QString expireDate;
  QString refreshTokenExpireDate;
  QString provider;
  QString providerToken;

  QString label() const {
    if (!displayName.isEmpty()) return displayName;
    if (!email.isEmpty()) return email;
    return userId;
  }

  static SavedAccount fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const SavedAccount&) const = default;
};
