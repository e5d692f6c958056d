#pragma once

// Lenient readers of the inbox's JSON: keys tried in order, defaults in
// place of throws. `text` is also the picker other records of the server's
// support answers read their fields with.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace InboxRead {

using Keys = std::initializer_list<const char*>;

// The value of the first key the object holds, null values included: a
// present null stops the search. None when no key is present.
std::optional<QJsonValue> pick(const QJsonObject& object, Keys keys);

// The first value among `keys` that is present, not null and whose text form,
// trimmed, is not empty; that trimmed text. Numbers and booleans count by
// their text form. The empty text when none gives one.
QString text(const QJsonObject& object, Keys keys);

// A boolean as it is; anything else is true only for the text "true" or "1"
// in any letter case.
bool flag(const std::optional<QJsonValue>& value);

// A number truncated; else its text as a decimal integer; 0 otherwise
// ("12.5" is not an integer).
qint64 integer(const std::optional<QJsonValue>& value);

// `text` of the keys as an ISO-8601 date-time, in local time; none when it
// is empty or does not parse.
std::optional<QDateTime> date(const QJsonObject& object, Keys keys);

// A value's text form: a text as it is, a number without a needless ".0",
// true/false, JSON for lists and objects, the empty text for null.
QString textOf(const QJsonValue& value);

// The text form of each element of a list, empty ones dropped; none when the
// value is not a list.
std::optional<QStringList> texts(const std::optional<QJsonValue>& value);

}  // namespace InboxRead
