#pragma once

// The data export on disk: the envelope's "data" cut from the answer's bytes
// as they came (the server's key order and number spelling kept), indented
// by two spaces, written through a save file that is private to the user.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace DataExportFile {

// The raw bytes of the top-level member "data" of a JSON object text; none
// when the text is no object or has no such member.
std::optional<QByteArray> rawMember(const QByteArray& json, const QByteArray& name = QByteArrayLiteral("data"));
// `json` (valid JSON text) laid out again: one member or element a line,
// two spaces a level, ": " after names, empty objects and lists as {} and [].
// Strings are copied byte for byte.
QByteArray reindent(const QByteArray& json);
// "halvix-data-export-yyyy-MM-ddTHH-mm-ss.json" of `nowUtc`.
QString fileName(const QDateTime& nowUtc);
// Writes `content` to `path` through a temporary file in the same folder
// (0600), renamed over the target when complete. False when anything failed;
// nothing is left behind then.
bool write(const QString& path, const QByteArray& content);

}  // namespace DataExportFile
