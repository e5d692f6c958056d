#pragma once

// Numbers from outside (JSON, hubs, stored files) as 64-bit integers. A
// double outside qint64 (1e300, 2^63), NaN or an infinity has no integer:
// converting one with a cast is undefined, so every reader goes through here.

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace CheckedInteger {
// `d` truncated toward zero; nullopt when that is not a qint64.
std::optional<qint64> truncated(double d);
// `d` only when it is a whole number that is a qint64.
std::optional<qint64> exact(double d);
// A JSON number read the same ways; nullopt for every other type.
std::optional<qint64> truncated(const QJsonValue& v);
std::optional<qint64> exact(const QJsonValue& v);
}  // namespace CheckedInteger
