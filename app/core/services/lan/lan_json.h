#pragma once

// Reading the JSON that copies of the app send each other on the LAN: values
// "taken as text" or as an integer the way beacons and requests need them.

#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace LanJson {

// A string as it is, a number or boolean in its JSON spelling; "" when the
// member is missing, null, a list or an object.
QString text(const OrderedJson& object, const char* key);
// An integer member, else its text form parsed as a decimal integer.
std::optional<qint64> integer(const OrderedJson& object, const char* key);
// The bytes as strict UTF-8; null when any sequence is invalid.
std::optional<QString> strictUtf8(const QByteArray& bytes);

}  // namespace LanJson
