#include "core/identity/admin_roles.h"

bool AdminRoles::isAdministrator(const std::optional<QString>& role) {
  // Exact: a role with other letter case or surrounding spaces is not one.
  const QString r = role.value_or(QString());
  return r == QLatin1String("Super-Administrator") || r == QLatin1String("Basic-Administrator");
}
