#pragma once

// JSON whose key order and number spelling are kept as written. Used for
// bodies that are signed, compared byte for byte or sent in a fixed order,
// and for documents whose top level is a scalar.
//
// Copying, printing and converting a document recurse once per level of
// nesting, so a document from outside is read only up to `maxDepth` levels:
// far above anything a peer or an engine really sends, far below what the
// stack takes.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using OrderedJson = nlohmann::ordered_json;

namespace OrderedJsonIo {
constexpr int maxDepth = 256;

// Whether no array or object in `bytes` lies more than `maxDepth` deep
// (exact for any text that parses; brackets inside strings do not count).
bool withinDepth(QByteArrayView bytes);
// Compact UTF-8 bytes.
QByteArray toBytes(const OrderedJson& json);
// Any JSON text, top-level scalars included; nullopt when it does not parse
// or nests deeper than `maxDepth`.
std::optional<OrderedJson> parse(const QByteArray& bytes);

OrderedJson fromQString(const QString& s);
QString toQString(const OrderedJson& json);  // strings as they are, other values as JSON text
OrderedJson fromQJson(const QJsonValue& v);   // object keys follow QJsonObject's (sorted) order
QJsonValue toQJson(const OrderedJson& json);
}  // namespace OrderedJsonIo
