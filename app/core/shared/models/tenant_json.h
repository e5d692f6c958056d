#pragma once

// Readers over a list of keys, shared by spaces and companies: blank values
// fall through to the next key.

#include <QJsonObject>
#include <QString>

#include <initializer_list>

namespace TenantJson {
// The first value, in key order, that is not null and whose text is not
// blank, trimmed; else `fallback`.
QString text(const QJsonObject& json, std::initializer_list<const char*> keys, const QString& fallback = {});
// The first key whose value is an integer, a number (its integer part) or a
// text that parses as an integer; 0 when none.
qint64 integer(const QJsonObject& json, std::initializer_list<const char*> keys);
// The text of the first present key, lower-cased; empty when none.
QString lowerText(const QJsonObject& json, std::initializer_list<const char*> keys);
}  // namespace TenantJson
