#pragma once

// The signed-in user's profile as "/User/get" gives it.

#include <QJsonObject>
#include <QString>

#include <optional>

struct UserProfile {
  QString id;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> userName;
  std::optional<QString> accountName;
  std::optional<QString> email;
  std::optional<QString> pictureUrl;

  static UserProfile fromJson(const QJsonObject& json);
  // "@" and the account name when there is one, else the e-mail.
  QString atHandleOrEmail() const;
  bool operator==(const UserProfile&) const = default;
};
