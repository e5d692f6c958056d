#pragma once

// Instants as the usage stores write them ("2025-03-03T15:00:00.000Z"),
// read and written without QDateTime's parser: a cold ledger holds
// thousands of them.

#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>

namespace UsageText {
std::string formatInstantMs(qint64 msSinceEpoch);
// The stores' own form fast; any other ISO-8601 text through QDateTime
// (converted to UTC). None when it is not a time.
std::optional<qint64> parseInstantMs(const std::string& text);
}  // namespace UsageText

// Lenient readers and writers of the stores' JSON members.
namespace UsageJson {
// Any value as text: strings as they are, others as JSON.
QString textOf(const OrderedJson& v);
// A number as a count, truncated and held within 64 bits; 0 for anything else.
qint64 countOf(const OrderedJson& v);
OrderedJson orNull(const std::optional<qint64>& v);
// `text` as a JSON string, escaped as OrderedJsonIo writes it.
void appendString(QByteArray& out, const QString& text);
inline const QString served = QStringLiteral("served");
inline const QString consumed = QStringLiteral("consumed");
}  // namespace UsageJson
