#pragma once

// A JSON number as outside records use it: as text (an id, a code, a
// setting shown or compared as written) or as an integer. Whole numbers
// read as their digits; any other number, 1e300 and 2^63 among them, as
// its %g form. Nothing here casts a double that no integer stands for.

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace JsonNumber {
// `d` as its digits when it is a whole number that is a qint64, else with
// `precision` significant digits in %g form.
QString text(double d, int precision = 6);
// A number's text as above; an integer the JSON text spelled out keeps
// every digit, but for -2^63, which numbers below the range also parse
// onto. Empty for every other type.
QString text(const QJsonValue& v, int precision = 6);
// A whole number `v` holds that fits an int; nullopt for any other value.
std::optional<int> wholeInt(const QJsonValue& v);
// The number `v` holds truncated toward zero, when that fits an int.
std::optional<int> truncatedInt(const QJsonValue& v);
}  // namespace JsonNumber
