#pragma once

// Which account roles are administrators. Only what is shown follows it
// (the drawer's audit entry, the audit page's content); the backend decides
// every right.

#include <QString>

#include <optional>

namespace AdminRoles {
// "Super-Administrator" or "Basic-Administrator", letter case as written.
bool isAdministrator(const std::optional<QString>& role);
}  // namespace AdminRoles
