#pragma once

// Readers shared by the AI platform and AI provider clients. Keys are tried
// exactly in the order a record lists them (some records name the Pascal
// form first); integers go through their text form, so 2.5 or a boolean
// reads as 0 rather than being rounded or cast.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

namespace AiJsonRead {

// The value under the first of `keys` that is present and not null;
// undefined when none is.
QJsonValue first(const QJsonObject& obj, std::initializer_list<QStringView> keys);
// The text form (strings as they are, numbers as their digits, booleans as
// "true"/"false") of the first present key; nullopt for none, a list or a map.
std::optional<QString> optText(const QJsonObject& obj, std::initializer_list<QStringView> keys);
QString text(const QJsonObject& obj, std::initializer_list<QStringView> keys, const QString& fallback = {});
// True only for the JSON true: the text "true" is not enough.
bool isTrue(const QJsonValue& value);
bool isTrue(const QJsonObject& obj, std::initializer_list<QStringView> keys);

// A whole number written as an optional sign and decimal digits in the text
// form of the value under `key`, else under `otherKey` when the first is
// absent or null; 0 for anything else. A JSON 2.0 reaches us as the number 2
// (the parser keeps no trailing zeros) and so reads 2.
qint64 wholeNumber(const QJsonObject& obj, QStringView key, QStringView otherKey);
// The same rule for one value.
qint64 wholeNumber(const QJsonValue& value);

// An ISO-8601 date or date-time in the value's text form, in UTC; a time
// without a zone or offset is taken as local time. nullopt when absent,
// blank or unreadable.
std::optional<QDateTime> time(const QJsonValue& value);

}  // namespace AiJsonRead
