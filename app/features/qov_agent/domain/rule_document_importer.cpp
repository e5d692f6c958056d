/*
 * Turns the bytes of a document into rules in two stages, first to text and then line by line to
 * rules. parse checks the size, then sends PDF data through pdfText, where maybeInflate unpacks a
 * stream, textFromContentStream picks out the shown strings and tidy evens out the blanks; other
 * data goes through decodeText. Both paths end in fromText, which lets ruleOfLine judge a line and
 * stops at maxRules. The functions share no state: the inflate budget belongs to pdfText and is
 * passed along by reference.
 */
#include "features/qov_agent/domain/rule_document_importer.h"
#include "core/runtime/background_pool.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qov_agent {

namespace {

bool latinBlank(char c) {
  // Through a signed char the byte 0xA0 would be negative and match nothing here, hence the cast.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0;
}

bool isHighSurrogate(QChar c) { return c.unicode() >= 0xD800 && c.unicode() <= 0xDBFF; }

// Whether a trimmed line starts with a list marker; `end` is where its
// blanks end.
bool listMarker(const QString& line, qsizetype& end) {
  qsizetype i = 0;
  const qsizetype n = line.size();
  if (n == 0) return false;
  const char16_t first = line[0].unicode();
  if (first == u'-' || first == u'*' || first == u'+' || first == u'\u2022') {
    i = 1;
  } else {
    while (i < n && line[i].unicode() >= u'0' && line[i].unicode() <= u'9') ++i;
    // Digits count only with "." or ")" behind them, so "12) Call" has a marker and "2024 budget"
    // keeps its number.
    if (i == 0 || i >= n || (line[i] != u'.' && line[i] != u')')) return false;
    ++i;
  }
  const qsizetype blanks = i;
  while (i < n && RuleDocumentImporter::isBlank(line[i].unicode())) ++i;
  // Without a blank after it the sign belongs to the text: "3.5 km" and "-5 degrees" stay whole.
  // `end` is written only on success, so callers must test the result first.
  if (i == blanks) return false;
  end = i;
  return true;
}

bool taskBox(const QString& line, qsizetype& end) {
  // Three characters for the box and at least one blank behind it make the minimum of four.
  if (line.size() < 4 || line[0] != u'[' || line[2] != u']') return false;
  const QChar mark = line[1];
  if (mark != u' ' && mark != u'x' && mark != u'X') return false;
  qsizetype i = 3;
  while (i < line.size() && RuleDocumentImporter::isBlank(line[i].unicode())) ++i;
  if (i == 3) return false;
  end = i;
  return true;
}

bool markdownHeading(const QString& line) {
  qsizetype hashes = 0;
  while (hashes < line.size() && line[hashes] == u'#') ++hashes;
  // The blank after one to six hashes is required, so "#tag" is not a heading and can still become
  // a rule.
  return hashes >= 1 && hashes <= 6 && hashes < line.size() && RuleDocumentImporter::isBlank(line[hashes].unicode());
}

bool separatorLine(const QString& line) {
  int marks = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char16_t c = line[i].unicode();
    if (c == u'-' || c == u'*' || c == u'_' || c == u'=' || c == u'|')
      ++marks;
    else if (!RuleDocumentImporter::isBlank(c) || i == 0)
      return false;
  }
  // Three marks are needed: "| --- |" and "* * *" are separators, while a table row with words has
  // already failed at its first letter.
  return marks >= 3;
}

// The rule a line gives, or none.
std::optional<QString> ruleOfLine(QString line) {
  line = RuleDocumentImporter::trimmed(line);
  // Separators are tested before the list marker is cut. The other way round "- - -" would lose
  // its first dash and leave "- -" as a rule.
  if (line.isEmpty() || markdownHeading(line) || separatorLine(line)) return std::nullopt;
  qsizetype end = 0;
  // The marker goes first because the box stands behind it: "- [x] Call home" becomes "[x] Call
  // home", then "Call home".
  if (listMarker(line, end)) line.remove(0, end);
  if (taskBox(line, end)) line.remove(0, end);
  line = RuleDocumentImporter::trimmed(line);
  if (line.isEmpty()) return std::nullopt;
  if (line.size() > RuleDocumentImporter::maxRuleLength) {
    qsizetype keep = RuleDocumentImporter::maxRuleLength;
    // Never half of a pair.
    if (isHighSurrogate(line[keep - 1])) --keep;
    // With the ellipsis a cut rule has at most 501 units; trimming first keeps a blank from
    // standing before it.
    line = RuleDocumentImporter::trimmed(line.left(keep)) + QChar(0x2026);
  }
  return line;
}

// A literal string "(…)" starting at `at`: one past its ")" or -1. A
// backslash takes the next character unless that ends a line.
qsizetype pdfLiteralEnd(QByteArrayView s, qsizetype at) {
  qsizetype i = at + 1;
  const qsizetype n = s.size();
  while (i < n) {
    const char c = s[i];
    if (c == '\\') {
      if (i + 1 >= n || s[i + 1] == '\n' || s[i + 1] == '\r') return -1;
      // Jumping over two bytes keeps an escaped ")" from closing the string: "(a\)b)" ends after
      // its sixth byte.
      i += 2;
    } else if (c == '(') {
      return -1;
    } else if (c == ')') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return -1;
}

// The end of a text-showing operator starting at `at` after optional blanks, or -1.
qsizetype pdfOperatorEnd(QByteArrayView s, qsizetype at) {
  qsizetype i = at;
  const qsizetype n = s.size();
  while (i < n && latinBlank(s[i])) ++i;
  if (i >= n) return -1;
  if (s[i] == '\'' || s[i] == '"') return i + 1;
  // The bound on i + 1 protects the read when "T" is the last byte of the stream.
  if (s[i] == 'T' && i + 1 < n && (s[i + 1] == 'J' || s[i + 1] == 'j')) return i + 2;
  return -1;
}

qsizetype pdfFind(QByteArrayView hay, const char* needle, qsizetype from) {
  return hay.indexOf(QByteArrayView(needle), from);
}

// Raw control codes mark binary data (a font or an image that happens to
// look like an operator), never text a writer put on a page.
bool pdfBinaryOperand(QByteArrayView operand) {
  for (const char c : operand) {
    // Bytes from 0x80 up must compare as large numbers; as negative ones they would pass for
    // control codes and accented Latin-1 text would be thrown away.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f') return true;
    if (u == 0x7F) return true;
  }
  return false;
}

int ruleLinesIn(const QString& text) {
  int count = 0;
  // Uses the same ruleOfLine as fromText, so both agree on what a rule is; a "\r" left at the end
  // of a line is trimmed there.
  for (const QStringView line : QStringView(text).split(u'\n'))
    if (ruleOfLine(line.toString())) ++count;
  return count;
}

}  // namespace

bool RuleDocumentImporter::isBlank(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

QString RuleDocumentImporter::trimmed(const QString& text) {
  qsizetype b = 0;
  qsizetype e = text.size();
  // Unicode white space, which also counts U+0085.
  const auto edge = [](QChar c) { return c.unicode() == 0x85 || isBlank(c.unicode()); };
  while (b < e && edge(text[b])) ++b;
  while (e > b && edge(text[e - 1])) --e;
  // When nothing is cut the text itself is returned, which shares its data instead of copying it.
  return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

QString RuleDocumentImporter::extension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool RuleDocumentImporter::looksLikePdf(QByteArrayView bytes) {
  // Looks at the content, so a PDF under another file name is still read as one.
  return bytes.size() > 4 && bytes.startsWith(QByteArrayView("%PDF"));
}

std::optional<QString> RuleDocumentImporter::decodeText(const QByteArray& bytes) {
  // Stateless makes an incomplete sequence at the very end an error too, instead of waiting for
  // more input.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  // Latin-1 gives every byte a character and so cannot fail; a zero character is then the one sign
  // that the data is no text.
  text = QString::fromLatin1(bytes);
  if (text.contains(QChar(0))) return std::nullopt;
  return text;
}

ImportedRules RuleDocumentImporter::fromText(const QString& text) {
  ImportedRules out;
  qsizetype start = 0;
  const qsizetype n = text.size();
  // The bound includes n so that a last line without "\n" is read. For "a\r\nb" the starts are 0
  // and 3, and the next start, 5, ends the loop.
  while (start <= n && out.rules.size() < maxRules) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = n;
    qsizetype stop = end;
    if (stop > start && text[stop - 1] == u'\r') --stop;
    if (std::optional<QString> rule = ruleOfLine(text.mid(start, stop - start))) out.rules.append(*rule);
    start = end + 1;
  }
  if (out.rules.isEmpty()) out.error = RuleImportError::noRules;
  return out;
}

std::optional<QByteArray> RuleDocumentImporter::maybeInflate(QByteArrayView data, qsizetype& budget) {
  if (data.isEmpty()) return std::nullopt;
  z_stream z;
  // zlib reads its allocator fields and input pointer during inflateInit; zero selects its own
  // allocator.
  std::memset(&z, 0, sizeof z);
  bool inflated = false;
  QByteArray out;
  if (inflateInit(&z) == Z_OK) {
    // The smaller limit wins: with 10 MiB of budget left a stream may unpack to 10 MiB, not 16.
    const qsizetype cap = std::min(maxStreamBytes, std::max<qsizetype>(budget, 0));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      const qsizetype produced = static_cast<qsizetype>(sizeof chunk - z.avail_out);
      if (rc != Z_OK && rc != Z_STREAM_END) break;
      if (out.size() + produced > cap) {
        rc = Z_MEM_ERROR;  // past the bound: counts as not inflated
        // Filling up to the cap makes the budget below pay for the work done, although this output
        // is not returned.
        out.append(chunk, cap - out.size());
        break;
      }
      out.append(chunk, produced);
      if (rc == Z_OK && produced == 0 && z.avail_in == 0) break;  // truncated
    }
    // Only a stream that reached its end marker counts; partial output is dropped but still
    // charged to the budget.
    inflated = rc == Z_STREAM_END;
    budget -= out.size();
    inflateEnd(&z);
  }
  if (inflated) return out;
  // Not compressed, or not readable as such: keep it only when it shows text.
  if (data.indexOf(QByteArrayView("Tj")) >= 0 || data.indexOf(QByteArrayView("TJ")) >= 0) return data.toByteArray();
  return std::nullopt;
}

QString RuleDocumentImporter::unescapePdfString(QByteArrayView literal) {
  QString out;
  if (literal.size() < 2) return out;
  // The literal comes with its parentheses, which are cut here.
  const QByteArrayView body = literal.sliced(1, literal.size() - 2);
  const qsizetype n = body.size();
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const char c = body[i];
    if (c != '\\') {
      out.append(QChar(static_cast<unsigned char>(c)));
      continue;
    }
    if (i + 1 >= n) break;
    const char e = body[++i];
    switch (e) {
      case 'n': case 'r': out.append(u'\n'); break;
      case 't': out.append(u'\t'); break;
      case 'b': case 'f': out.append(u' '); break;
      default:
        // Up to three octal digits form one code: "\101" gives 1, then 8, then 65, the letter "A".
        // A code of zero adds nothing.
        if (e >= '0' && e <= '7') {
          int code = e - '0';
          int digits = 1;
          while (digits < 3 && i + 1 < n && body[i + 1] >= '0' && body[i + 1] <= '7') {
            code = code * 8 + (body[++i] - '0');
            ++digits;
          }
          if (code > 0) out.append(QChar(code));
        } else {
          out.append(QChar(static_cast<unsigned char>(e)));
        }
    }
  }
  return out;
}

QString RuleDocumentImporter::textFromContentStream(QByteArrayView s) {
  QString out;
  const qsizetype n = s.size();
  // Every "[" before this point finds the same first "]" as one that failed.
  qsizetype arrayFailedUntil = -1;
  qsizetype i = 0;
  while (i < n) {
    const char c = s[i];
    qsizetype operandEnd = -1;
    // Skipping the search up to arrayFailedUntil keeps a stream full of "[" from being scanned to
    // the same "]" again and again.
    if (c == '[' && i >= arrayFailedUntil) {
      const qsizetype close = s.indexOf(']', i + 1);
      if (close < 0) {
        arrayFailedUntil = n;
      } else {
        operandEnd = close + 1;
      }
    } else if (c == '(') {
      operandEnd = pdfLiteralEnd(s, i);
    }
    if (operandEnd < 0) {
      // Moves one byte only, so a string inside a failed array is still found by itself.
      ++i;
      continue;
    }
    const qsizetype opEnd = pdfOperatorEnd(s, operandEnd);
    if (opEnd < 0) {
      if (c == '[') arrayFailedUntil = operandEnd;
      ++i;
      continue;
    }
    const QByteArrayView operand = s.sliced(i, operandEnd - i);
    if (pdfBinaryOperand(operand)) {
      // Skipped whole, as a match would be.
    } else if (c == '(') {
      out += unescapePdfString(operand);
    } else {
      // Only the strings of an array are kept, joined without a gap: "[(He) -20 (llo)] TJ" gives
      // "Hello".
      qsizetype j = 0;
      while (j < operand.size()) {
        if (operand[j] == '(') {
          const qsizetype end = pdfLiteralEnd(operand, j);
          if (end > 0) {
            out += unescapePdfString(operand.sliced(j, end - j));
            j = end;
            continue;
          }
        }
        ++j;
      }
    }
    // Keeps the texts of two operators apart; tidy shortens the runs of blanks this leaves.
    out += u' ';
    i = opEnd;
  }
  return out;
}

QString RuleDocumentImporter::tidy(const QString& text) {
  QString spaced;
  spaced.reserve(text.size());
  for (const QChar c : text) {
    if (c == u' ' || c == u'\t') {
      if (!spaced.endsWith(u' ')) spaced.append(u' ');
    } else {
      spaced.append(c);
    }
  }
  QString out;
  out.reserve(spaced.size());
  for (qsizetype i = 0; i < spaced.size(); ++i) {
    const QChar c = spaced[i];
    // Blanks beside a line break vanish, and the next test then sees the breaks as neighbours: "a
    // \n \n b" becomes "a\nb".
    if (c == u' ' && ((i + 1 < spaced.size() && spaced[i + 1] == u'\n') || (i > 0 && spaced[i - 1] == u'\n'))) continue;
    if (c == u'\n' && out.endsWith(u'\n')) continue;
    out.append(c);
  }
  return trimmed(out);
}

QString RuleDocumentImporter::pdfText(QByteArrayView bytes) {
  QString collected;
  qsizetype budget = maxInflatedBytes;
  int rulesSoFar = 0;
  qsizetype pos = 0;
  for (;;) {
    const qsizetype keyword = pdfFind(bytes, "stream", pos);
    if (keyword < 0) break;
    qsizetype data = keyword + 6;
    // The line end after the keyword is not part of the data; left in, it would stand where
    // inflate expects the zlib header.
    if (data < bytes.size() && bytes[data] == '\r') ++data;
    if (data < bytes.size() && bytes[data] == '\n') ++data;
    const qsizetype end = pdfFind(bytes, "endstream", data);
    if (end < 0) break;
    if (const std::optional<QByteArray> content = maybeInflate(bytes.sliced(data, end - data), budget)) {
      const QString shown = textFromContentStream(*content);
      collected += shown;
      collected += u'\n';
      // Once a hundred rules are certain the rest cannot add any.
      rulesSoFar += ruleLinesIn(shown);
      if (rulesSoFar >= maxRules) break;
    }
    // Steps over the whole "endstream"; otherwise the next search would find the "stream" inside
    // that word.
    pos = end + 9;
  }
  return tidy(collected);
}

ImportedRules RuleDocumentImporter::parse(const QByteArray& bytes, const QString& fileName) {
  ImportedRules failed;
  if (bytes.isEmpty()) {
    failed.error = RuleImportError::empty;
    return failed;
  }
  if (bytes.size() > maxFileBytes) {
    failed.error = RuleImportError::tooLarge;
    return failed;
  }
  // The name or the content is enough, so a file named ".pdf" without the signature also takes
  // this path.
  if (extension(fileName) == u"pdf" || looksLikePdf(bytes)) {
    const QString text = pdfText(bytes);
    if (trimmed(text).isEmpty()) {
      failed.error = RuleImportError::pdfWithoutText;
      return failed;
    }
    return fromText(text);
  }
  const std::optional<QString> text = decodeText(bytes);
  if (!text) {
    failed.error = RuleImportError::notText;
    return failed;
  }
  return fromText(*text);
}

QFuture<ImportedRules> RuleDocumentImporter::parseInBackground(QByteArray bytes, QString fileName) {
  // The task owns its bytes and name, so the caller's own may go away before it runs.
  return QtConcurrent::run(&backgroundPool(), [bytes = std::move(bytes), fileName = std::move(fileName)] { return parse(bytes, fileName); });
}

}  // namespace qov_agent
