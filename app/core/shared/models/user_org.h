#pragma once

// One company the user belongs to ("/orgs").

#include <QJsonObject>
#include <QString>

#include <optional>

struct UserOrg {
  QString id;
  QString name = QStringLiteral("Company");
  QString planKey;
  QString ownerUserId;
  qint64 seats = 0;
  bool selfHosted = false;

  static UserOrg fromJson(const QJsonObject& json);
  bool isOwnedBy(const std::optional<QString>& userId) const;
  bool operator==(const UserOrg&) const = default;
};
