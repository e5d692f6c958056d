#pragma once

// Readers shared by the device records: keys tried in order, and the
// coercions of flags and numbers that arrive as numbers or texts.

#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

#include <initializer_list>
#include <optional>

// A bool as it is; a number is true unless 0; a text (trimmed, any case) is
// true for "true", "1", "on" and "yes". Everything else is false.
bool coerceBool(const QJsonValue& value);

namespace DeviceJson {

// The value of the first key that holds something other than null; undefined when none does.
QJsonValue firstPresent(const QJsonObject& obj, std::initializer_list<QStringView> keys);
// The value of the first key that exists, even when it holds null.
QJsonValue firstKey(const QJsonObject& obj, std::initializer_list<QStringView> keys);

// An integer as it is, another number truncated, a text parsed as a whole
// number (blanks around it ignored). Nothing else, and nothing outside int.
std::optional<int> coerceInt(const QJsonValue& value);

// Whether a device record says the device answers now: "isAlive", else
// "IsAlive"; a record without either takes `otherwise` (its active flag).
// Every page that shows a device as online or offline reads it here, so two
// pages never disagree about one record. Read with coerceBool.
bool aliveOr(const QJsonObject& record, bool otherwise);

}  // namespace DeviceJson
