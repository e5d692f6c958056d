#pragma once

// How the messaging rules read the values of key-value rows: a key counts as
// present when it holds anything but null (an empty text is present), text
// forms never fail, and message times are read leniently.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <optional>

namespace DmRow {

// Neither missing nor null.
bool isPresent(const QVariant& value);
// The value of the first key that is present; a null QVariant when none is.
QVariant firstPresent(const QVariantMap& row, std::initializer_list<const char*> keys);
// The text form; empty for missing and null.
QString text(const QVariant& value);
bool isInteger(const QVariant& value);
bool isNumber(const QVariant& value);
// A number read as whole milliseconds, none outside the range a date-time
// holds (or not a number).
std::optional<qint64> wholeMs(const QVariant& value);
// An ISO-8601 date-time; a text without a zone designator is local time.
std::optional<QDateTime> parseIso(const QString& text);
// A text that is a decimal integer, and nothing else.
std::optional<qint64> parseDecimal(const QString& text);
QDateTime epoch();

// White space as the marker and link rules know it, for a character class:
// every character with the White_Space property and U+FEFF.
inline constexpr const char* unicodeSpaceClass =
    "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}";

}  // namespace DmRow
