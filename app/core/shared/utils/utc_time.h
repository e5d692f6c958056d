#pragma once

// Time points stored as ISO-8601 text in UTC.

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace UtcTime {
// ISO-8601 with or without milliseconds, converted to UTC. A text without an
// offset is read as UTC (the backend writes its dates in UTC), whatever the
// local time zone. nullopt for anything absent, blank or unreadable.
std::optional<QDateTime> parse(const QString& text);
std::optional<QDateTime> parse(const std::optional<QString>& text);
std::optional<QDateTime> parse(const QJsonValue& value);
// "2026-01-15T09:00:00.000Z".
QString format(const QDateTime& time);
}  // namespace UtcTime
