#pragma once

// Time points stored as ISO-8601 text in UTC.

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace UtcTime {
// ISO-8601 with or without milliseconds, converted to UTC (a text without a
// zone is local time). nullopt for anything that does not parse.
std::optional<QDateTime> parse(const QString& text);
std::optional<QDateTime> parse(const QJsonValue& value);
// "2026-01-15T09:00:00.000Z".
QString format(const QDateTime& time);
}  // namespace UtcTime
