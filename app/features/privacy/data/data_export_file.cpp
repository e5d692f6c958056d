/*
 * Cuts one member out of a JSON text by scanning its bytes and lays that text out again without
 * parsing it into values, so numbers, escapes and key order stay as they were. rawMember and
 * reindent share the small scanners at the top, which take an index and return the index just past
 * what they read. The scanners stay within the text even when it ends too early. write and
 * fileName cover the disk side and depend on neither.
 */
#include "features/privacy/data/data_export_file.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool exportIsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The index just past the JSON string starting at `at` (its opening quote).
qsizetype exportStringEnd(const QByteArray& s, qsizetype at) {
  // A backslash takes the next byte with it, so an escaped quote doesn't end the string: for
  // "a\"b" the quote at 3 is skipped and the one at 5 gives 6.
  for (qsizetype i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
  }
  // No closing quote: the rest of the text counts as the string.
  return s.size();
}

qsizetype exportSkipSpace(const QByteArray& s, qsizetype i) {
  while (i < s.size() && exportIsSpace(s[i])) ++i;
  return i;
}

// The index just past the value starting at `at`.
qsizetype exportValueEnd(const QByteArray& s, qsizetype at) {
  if (at >= s.size()) return at;
  if (s[at] == '"') return exportStringEnd(s, at);
  if (s[at] == '{' || s[at] == '[') {
    // One count serves both bracket kinds, which is enough for valid JSON. Strings are jumped
    // over, so the brace inside {"a":"}"} changes nothing.
    int depth = 0;
    for (qsizetype i = at; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') {
        // One less, because the loop's own ++i then lands just past the string.
        i = exportStringEnd(s, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return s.size();
  }
  // Numbers, true, false and null have no closing mark and run up to a comma, a closing bracket or
  // white space.
  qsizetype i = at;
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !exportIsSpace(s[i])) ++i;
  return i;
}

}  // namespace

namespace DataExportFile {

// Walks only the outermost object: each value is jumped over whole, so a nested member of the same
// name is not found. From {"ok":true,"data":{"n":1.0}} it returns {"n":1.0}. With duplicate names
// the first wins.
std::optional<QByteArray> rawMember(const QByteArray& json, const QByteArray& name) {
  qsizetype i = exportSkipSpace(json, 0);
  if (i >= json.size() || json[i] != '{') return std::nullopt;
  ++i;
  const QByteArray quoted = '"' + name + '"';
  while (true) {
    i = exportSkipSpace(json, i);
    if (i >= json.size() || json[i] != '"') return std::nullopt;
    const qsizetype keyEnd = exportStringEnd(json, i);
    // Compares raw bytes with the quotes included, so a key spelled with escapes does not match
    // its plain form.
    const bool match = json.mid(i, keyEnd - i) == quoted;
    i = exportSkipSpace(json, keyEnd);
    if (i >= json.size() || json[i] != ':') return std::nullopt;
    i = exportSkipSpace(json, i + 1);
    const qsizetype valueEnd = exportValueEnd(json, i);
    if (match) return json.mid(i, valueEnd - i);
    i = exportSkipSpace(json, valueEnd);
    // After the last member comes the closing brace rather than a comma, which ends the search
    // with none.
    if (i >= json.size() || json[i] != ',') return std::nullopt;
    ++i;
  }
}

QByteArray reindent(const QByteArray& json) {
  QByteArray out;
  out.reserve(json.size() + json.size() / 2);
  int depth = 0;
  const auto newline = [&out](int level) {
    out.append('\n');
    out.append(QByteArray(2 * level, ' '));
  };
  for (qsizetype i = 0; i < json.size(); ++i) {
    const char c = json[i];
    switch (c) {
      case '"': {
        const qsizetype end = exportStringEnd(json, i);
        out.append(json.constData() + i, end - i);
        i = end - 1;
        break;
      }
      case '{':
      case '[': {
        // Looks past white space for the matching close, so "[ ]" becomes [] and the depth stays
        // as it was.
        const qsizetype next = exportSkipSpace(json, i + 1);
        const char close = c == '{' ? '}' : ']';
        if (next < json.size() && json[next] == close) {
          out.append(c);
          out.append(close);
          i = next;
          break;
        }
        out.append(c);
        newline(++depth);
        break;
      }
      case '}':
      case ']':
        // The level drops before the line break, so the bracket lines up with the line that opened
        // it.
        newline(--depth);
        out.append(c);
        break;
      case ',':
        out.append(',');
        newline(depth);
        break;
      case ':':
        out.append(": ");
        break;
      // The old layout is dropped here; spaces inside strings never get this far, as the string
      // case copies them whole.
      case ' ':
      case '\n':
      case '\r':
      case '\t':
        break;
      default:
        out.append(c);
    }
  }
  return out;
}

QString fileName(const QDateTime& nowUtc) {
  QString stamp = nowUtc.toUTC().toString(Qt::ISODateWithMs);
  // 2024-05-06T07:08:09.123Z becomes 2024-05-06T07-08-09: cutting at the dot takes the Z along,
  // and the next check covers a stamp without a fraction. Colons go because Windows file names
  // can't hold them.
  const qsizetype dot = stamp.indexOf(QLatin1Char('.'));
  if (dot >= 0) stamp.truncate(dot);
  if (stamp.endsWith(QLatin1Char('Z'))) stamp.chop(1);
  stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
  return QStringLiteral("halvix-data-export-") + stamp + QStringLiteral(".json");
}

bool write(const QString& path, const QByteArray& content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The copy holds the whole account: only its owner may read it, from the
  // first byte on.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(content) != content.size()) {
    // Drops the temporary file, so a file already at the path keeps its content.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace DataExportFile
