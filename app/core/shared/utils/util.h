#pragma once

// Small helpers that several files share. They live here, in one named
// namespace, instead of as copies in anonymous namespaces.

#include <QDateTime>
#include <QString>

#include <optional>

namespace Util {

// An ISO-8601 date and time as UTC. A text without an offset is read as UTC
// (the backend writes its dates in UTC); nothing for an absent, blank or
// unreadable text.
std::optional<QDateTime> readIsoUtc(const QString& text);
std::optional<QDateTime> readIsoUtc(const std::optional<QString>& text);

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
