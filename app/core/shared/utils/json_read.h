#pragma once

// Lenient reading of backend JSON: keys in camel case, then Pascal case;
// lists bare or wrapped in "value", "data" or "items"; booleans and numbers
// that arrive as text. Missing or mistyped values give the default.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

namespace JsonRead {

// A key with its first character in upper case (Pascal) or lower case
// (camel); the rest is kept.
QString pascal(QStringView key);
QString camel(QStringView key);

// The value under `key`, else under its Pascal-case form; undefined when neither.
QJsonValue field(const QJsonObject& obj, QStringView key);
bool has(const QJsonObject& obj, QStringView key);

// Text of a string, number or boolean; nullopt for null, missing, list or map.
std::optional<QString> optString(const QJsonValue& v);
std::optional<QString> optString(const QJsonObject& obj, QStringView key);
QString string(const QJsonObject& obj, QStringView key, const QString& fallback = {});

std::optional<qint64> optInteger(const QJsonValue& v);
qint64 integer(const QJsonObject& obj, QStringView key, qint64 fallback = 0);
std::optional<double> optNumber(const QJsonValue& v);
double number(const QJsonObject& obj, QStringView key, double fallback = 0);
// true/false, "true"/"false" (any case), "1"/"0", and numbers (non-zero is true).
std::optional<bool> optBoolean(const QJsonValue& v);
bool boolean(const QJsonObject& obj, QStringView key, bool fallback = false);

// The first of `keys` (exactly as written) that `obj` holds with a value
// other than null, as text (empty for a list or a map); nullopt when none.
std::optional<QString> firstPresent(const QJsonObject& obj, std::initializer_list<QStringView> keys);
// The first of `keys` (each camel, then Pascal) whose text is not empty;
// empty when none.
QString firstNonEmpty(const QJsonObject& obj, std::initializer_list<QStringView> keys);

QJsonObject object(const QJsonValue& v);
QJsonObject object(const QJsonObject& obj, QStringView key);
// A bare list, or a map holding the list under "value", "data" or "items"
// (camel or Pascal case). Anything else is an empty list.
QJsonArray list(const QJsonValue& v);
QJsonArray list(const QJsonObject& obj, QStringView key);

// Parses an object; an empty object for anything that is not one.
QJsonObject parseObject(const QByteArray& bytes);

}  // namespace JsonRead
