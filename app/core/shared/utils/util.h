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

// The same number for the same text in every run and on every machine
// (FNV-1a over UTF-8, as a non-negative number): stored ids carry it, so it
// must never change. Not Qt's qHash, which is seeded per process.
qint64 stableHash(const QString& text);

// Removes characters with the Unicode White_Space property and U+FEFF from
// both ends.
QString trimUnicode(const QString& text);

// At most `maxUnits` UTF-16 code units of `text`, never ending between the
// two halves of a surrogate pair.
QString cutAtCodePoint(const QString& text, qsizetype maxUnits);

}  // namespace Util
