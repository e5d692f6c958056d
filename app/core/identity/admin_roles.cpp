#include "core/identity/admin_roles.h"

bool AdminRoles::isAdministrator(const std::optional<QString>& role) {
  const QString r = role.value_or(QString()).trimmed();
  return r == QLatin1String("Super-Administrator") || r == QLatin1String("Basic-Administrator");
}
