#pragma once

// Small helpers that several files share. They live here, in one named
// namespace, instead of as copies in anonymous namespaces.

#include <QString>

#include <optional>

namespace Util {

// Dates: core/shared/utils/utc_time.h.

// The value when present and not empty.
std::optional<QString> nonEmpty(const std::optional<QString>& value);
std::optional<QString> nonEmpty(const QString& value);
bool isPresent(const std::optional<QString>& value);
QString orEmpty(const std::optional<QString>& value);

// "true" or "false".
QString boolText(bool value);

// A random version-4 UUID without braces.
QString newUuid();

}  // namespace Util
