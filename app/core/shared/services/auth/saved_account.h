#pragma once

// One signed-in account kept on this computer, with its own tokens. Every
// field is text; a value the app does not have is empty.

#include <QJsonObject>
#include <QString>

#include <optional>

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

  // Fields to replace in a copy; the user id is never replaced.
  struct Changes {
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> token;
    std::optional<QString> refreshToken;
    std::optional<QString> role;
    std::optional<QString> expireDate;
    std::optional<QString> refreshTokenExpireDate;
    std::optional<QString> provider;
    std::optional<QString> providerToken;
  };
  SavedAccount copyWith(const Changes& changes) const;
  // The non-empty fields of `other` as changes, so an empty one never erases.
  static Changes nonEmptyFieldsOf(const SavedAccount& other);

  static SavedAccount fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const SavedAccount&) const = default;
};
