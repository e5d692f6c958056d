#pragma once

// JSON whose key order and number spelling are kept as written. Used for
// bodies that are signed, compared byte for byte or sent in a fixed order,
// and for documents whose top level is a scalar.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using OrderedJson = nlohmann::ordered_json;

namespace OrderedJsonIo {
// Compact UTF-8 bytes.
QByteArray toBytes(const OrderedJson& json);
// Any JSON text, top-level scalars included; nullopt when it does not parse.
std::optional<OrderedJson> parse(const QByteArray& bytes);

OrderedJson fromQString(const QString& s);
QString toQString(const OrderedJson& json);  // strings as they are, other values as JSON text
OrderedJson fromQJson(const QJsonValue& v);   // object keys follow QJsonObject's (sorted) order
QJsonValue toQJson(const OrderedJson& json);
}  // namespace OrderedJsonIo
