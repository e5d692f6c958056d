#pragma once

// One tenant space of the user ("/spaces"), and what the spaces request gave.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct SpaceKinds {
  static constexpr const char* personal = "personal";
  static constexpr const char* org = "org";
  static bool isTenantRootKind(const QString& kind);
};

struct UserSpace {
  QString id;
  QString kind;  // lower case
  QString tenantRootId;
  QString name;
  bool isActive = true;

  static UserSpace fromJson(const QJsonObject& json);
  bool isOrg() const { return kind == QLatin1String(SpaceKinds::org); }
  bool isTenantRoot() const { return !id.isEmpty() && id == tenantRootId; }
  bool operator==(const UserSpace&) const = default;
};

struct SpacesResult {
  bool ok = false;
  QList<UserSpace> spaces;
  QString error;

  std::optional<UserSpace> personal() const;
  QList<UserSpace> orgs() const;
};
