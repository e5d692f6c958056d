/*
 * Turns the raw bytes of a streamed AI reply into text chunks and at most one final result. feed()
 * sets aside an unfinished UTF-8 sequence, checks the rest and hands it to takeBytes(), which cuts
 * it into lines for takeLine(); that tries sseSimpleDelta() first and builds a JSON document when
 * it declines. Between calls the reader keeps two leftovers, m_carry and m_line, a marker for a
 * trailing CR and the ended and failed flags; once either flag is set, feed() and finish() return
 * an empty Step. Call finish() after the last feed(), or a last line without a line break is lost.
 */
#include "core/services/ai_platform/ai_sse_reader.h"

#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// How many bytes at the end of `bytes` start a sequence that is not complete.
// Where the first byte that cannot start or continue a UTF-8 sequence is;
// -1 when every sequence is whole and well formed.
qsizetype sseFirstBadByte(QByteArrayView bytes) {
  qsizetype i = 0;
  const qsizetype n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    qsizetype len = 0;
    unsigned int min = 0;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return i;
    // A sequence cut off by the end counts as bad here. feed() removes an unfinished tail
    // beforehand, so what is still too short is broken, such as E2 followed by a plain letter.
    if (i + len > n) return i;
    // The mask keeps the payload bits of the lead byte: for a length of 3 it is 0xFF >> 4 = 0x0F,
    // so E2 gives 2.
    unsigned int code = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (qsizetype k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      code = (code << 6) | (c & 0x3F);
    }
    // Well-placed bits can still be invalid: E0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach, and ED A0 80 decodes to the surrogate 0xD800. The answer is the start of
    // the sequence, so the bytes before it are whole characters.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += len;
  }
  return -1;
}

// Finds the last lead byte and compares the length it announces with the bytes present. E2 82 at
// the end gives 2, because E2 wants three bytes; E2 82 AC gives 0. It does not validate: other
// malformed bytes stay in place for sseFirstBadByte() to find.
qsizetype sseIncompleteTail(QByteArrayView bytes) {
  const qsizetype n = bytes.size();
  // Three bytes back is enough, since the longest sequence has four bytes and an unfinished one
  // lacks at least one of them.
  for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    qsizetype want = 1;
    if ((b & 0xE0) == 0xC0) want = 2;
    else if ((b & 0xF0) == 0xE0) want = 3;
    else if ((b & 0xF8) == 0xF0) want = 4;
    return want > back ? back : 0;
  }
  return 0;
}

// Works on decoded text because QChar::isSpace() knows blanks that take several bytes in UTF-8,
// which sseAsciiSpace() cannot see.
QString sseRightTrimmed(QStringView line) {
  qsizetype end = line.size();
  while (end > 0 && line[end - 1].isSpace()) --end;
  return line.first(end).toString();
}

// The keys that may carry reply text, in the order they are tried.
constexpr QStringView kSseDeltaKeys[] = {u"delta", u"token", u"text", u"content", u"response"};

// Needs a JSON boolean: the string "true" or the number 1 does not count.
bool sseTrue(const QJsonObject& o, QStringView key) {
  const QJsonValue v = o.value(key);
  return v.isBool() && v.toBool();
}

// An explicit null counts as not set, so an event with "finish_reason":null does not end the
// reply.
bool sseSet(const QJsonObject& o, QStringView key) {
  const QJsonValue v = o.value(key);
  return !v.isUndefined() && !v.isNull();
}

bool sseAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Objects and arrays become compact JSON, so even an empty object gives the non-blank text {} and
// counts as an error when it stands under an error key.
QString sseTextForm(const QJsonValue& v) {
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return JsonRead::optString(v).value_or(QString());
}

AiPlatformStreamChunk sseDelta(QString text) {
  AiPlatformStreamChunk c;
  c.delta = std::move(text);
  return c;
}

// Narrower than sseAsciiSpace(): JSON allows no vertical tab or form feed between tokens, so the
// quick reader must not skip them.
bool sseJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int sseHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The usual event, {"<reply text key>":"<text>"}, read where it lies without
// building a JSON document: nearly every event of a reply has this shape.
// Whatever this does not fully understand (another key, more keys, a value
// that is not a string, a surrogate written as an escape, a control
// character) answers none and goes the long way, which reads it the same.
// The bytes are whole, well-formed UTF-8 already.
std::optional<QString> sseSimpleDelta(QByteArrayView json) {
  const char* p = json.data();
  const char* const end = p + json.size();
  const auto skipSpace = [&] {
    while (p < end && sseJsonSpace(*p)) ++p;
  };
  if (p == end || *p != '{') return std::nullopt;
  ++p;
  skipSpace();
  if (p == end || *p != '"') return std::nullopt;
  const char* const keyStart = ++p;
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  if (p == end || *p != '"') return std::nullopt;
  const QByteArrayView key(keyStart, p - keyStart);
  const QLatin1String keyText(key.data(), key.size());
  // An unknown key must take the long way, since it may end the reply or carry an error.
  if (std::none_of(std::begin(kSseDeltaKeys), std::end(kSseDeltaKeys), [&](QStringView k) { return keyText == k; }))
    return std::nullopt;
  ++p;
  skipSpace();
  if (p == end || *p != ':') return std::nullopt;
  ++p;
  skipSpace();
  if (p == end || *p != '"') return std::nullopt;
  ++p;
  QString text;
  // Start of the stretch not yet copied. Plain bytes are only stepped over, and flush() decodes
  // the whole stretch at the next escape.
  const char* run = p;
  const auto flush = [&] {
    if (p > run) text.append(QString::fromUtf8(run, p - run));
  };
  bool closed = false;
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == '"') {
      closed = true;
      break;
    }
    if (b < 0x20) return std::nullopt;
    if (b != '\\') {
      ++p;
      continue;
    }
    flush();
    // A backslash as the last byte has no partner, so p[1] must not be read.
    if (end - p < 2) return std::nullopt;
    char16_t unit = 0;
    switch (p[1]) {
      case '"': unit = u'"'; break;
      case '\\': unit = u'\\'; break;
      case '/': unit = u'/'; break;
      case 'b': unit = u'\b'; break;
      case 'f': unit = u'\f'; break;
      case 'n': unit = u'\n'; break;
      case 'r': unit = u'\r'; break;
      case 't': unit = u'\t'; break;
      case 'u': {
        if (end - p < 6) return std::nullopt;
        int code = 0;
        for (int k = 2; k < 6; ++k) {
          const int digit = sseHexDigit(p[k]);
          if (digit < 0) return std::nullopt;
          // Builds the value digit by digit: for 00e9 it goes 0, 0, 14, then 14 * 16 + 9 = 233.
          code = code * 16 + digit;
        }
        if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
        unit = static_cast<char16_t>(code);
        // Four hex digits here plus the two bytes of the backslash and letter below step over all
        // six bytes of the escape.
        p += 4;
        break;
      }
      default: return std::nullopt;
    }
    text.append(QChar(unit));
    p += 2;
    run = p;
  }
  if (!closed) return std::nullopt;
  // Still null means no escape was met, so the whole value is decoded in one go; otherwise only
  // the stretch after the last escape is left to add.
  if (text.isNull()) text = QString::fromUtf8(run, p - run);
  else flush();
  ++p;
  skipSpace();
  // A comma here means a second key. Accepting {"text":"a","done":true} would deliver the text and
  // lose the end of the reply.
  if (p == end || *p != '}') return std::nullopt;
  ++p;
  skipSpace();
  if (p != end) return std::nullopt;
  return text;
}

}  // namespace

AiSseReader::Step AiSseReader::feed(QByteArrayView bytes) {
  Step step;
  if (m_ended || m_failed) return step;
  // Usually no sequence is left over, and the piece is read where it lies.
  QByteArray joined;
  if (!m_carry.isEmpty()) {
    // The held bytes go in front of the new piece. `joined` is declared outside this block because
    // `bytes` views it until the function returns.
    joined = std::exchange(m_carry, QByteArray());
    joined.append(bytes);
    bytes = joined;
  }
  const qsizetype tail = sseIncompleteTail(bytes);
  if (tail > 0) m_carry = bytes.last(tail).toByteArray();
  const QByteArrayView whole = bytes.first(bytes.size() - tail);
  const qsizetype bad = sseFirstBadByte(whole);
  if (bad < 0) {
    takeBytes(whole, step);
    return step;
  }
  // The lines before the bad sequence still count; nothing after it does.
  if (bad > 0) takeBytes(whole.first(bad), step);
  // If the good part already ended the reply or held an overlong line, that outcome stands and the
  // bad bytes are not reported. Chunks read before them stay in the step next to the error.
  if (!m_ended && !m_failed) {
    m_failed = true;
    step.error = QStringLiteral("FormatException: malformed UTF-8 in the reply");
  }
  return step;
}

AiSseReader::Step AiSseReader::finish() {
  Step step;
  if (m_ended || m_failed) return step;
  // No further piece can complete the held sequence. The unfinished line in m_line is not
  // delivered in that case.
  if (!m_carry.isEmpty()) {
    m_failed = true;
    step.error = QStringLiteral("FormatException: malformed UTF-8 in the reply");
    return step;
  }
  if (!m_line.isEmpty()) {
    // Goes through the same line reader, so it may still end the reply. A body that just stops
    // leaves m_ended false, which lets hasEnded() tell the two apart.
    const QByteArray last = std::exchange(m_line, QByteArray());
    takeLine(last, step);
  }
  return step;
}

// Cuts the text at LF, CR or CR LF. A break in this piece completes the line begun in m_line, and
// whatever follows the last break is stored there for the next call. The text must already be
// valid UTF-8.
void AiSseReader::takeBytes(QByteArrayView text, Step& step) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* start = begin;
  // The position of the next CR is remembered and searched again only after it has been passed, so
  // text without any CR is scanned for it once and not once per line.
  const char* nextCr = static_cast<const char*>(std::memchr(begin, '\r', static_cast<size_t>(end - begin)));
  for (const char* p = begin; p < end && !m_ended; ++p) {
    // Straight to the next line break.
    if (nextCr && nextCr < p)
      nextCr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    // The LF search stops at the next CR, so the nearer of the two breaks wins.
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>((nextCr ? nextCr : end) - p)));
    p = lf ? lf : (nextCr ? nextCr : end);
    if (p == end) break;
    const char ch = *p;
    // The LF of a CR LF, maybe split between pieces.
    const bool joinsCr = ch == '\n' && p == start && (p > begin ? p[-1] == '\r' : m_afterCr);
    if (!joinsCr) {
      const QByteArrayView part(start, p - start);
      if (!lineFits(m_line.size() + part.size(), step)) return;
      // A line that lies wholly in this piece is read in place; only one begun earlier has to be
      // joined in m_line first.
      if (m_line.isEmpty()) {
        takeLine(part, step);
      } else {
        m_line.append(part);
        // Emptied before the line is read, so the next line starts from nothing.
        const QByteArray line = std::exchange(m_line, QByteArray());
        takeLine(line, step);
      }
    }
    start = p + 1;
  }
  if (m_ended) return;
  if (start < end) {
    // Checked before appending, so m_line never grows past the limit even when no line break ever
    // comes.
    if (!lineFits(m_line.size() + (end - start), step)) return;
    m_line.append(QByteArrayView(start, end - start));
  }
  // True only when the piece ends right after a CR. An LF opening the next piece then belongs to
  // that break and does not make an extra empty line. An empty piece leaves the marker alone.
  if (end > begin) m_afterCr = start == end && end[-1] == '\r';
}

QString AiSseReader::lineTooLongText() {
  return QStringLiteral("FormatException: a line of the reply is longer than %1 bytes").arg(maxLineBytes);
}

// A line of exactly maxLineBytes still passes. On failure the leftovers are dropped, while chunks
// already in the step from earlier lines remain.
bool AiSseReader::lineFits(qsizetype size, Step& step) {
  if (size <= maxLineBytes) return true;
  m_failed = true;
  m_line.clear();
  m_carry.clear();
  step.error = lineTooLongText();
  return false;
}

// Each data line is an event of its own; several in a row are not joined. Comments, blank lines
// and other fields are skipped. The view may point into the caller's buffer, so nothing here keeps
// it after returning.
void AiSseReader::takeLine(QByteArrayView rawLine, Step& step) {
  if (m_ended) return;
  QByteArrayView line = rawLine;
  while (!line.isEmpty() && sseAsciiSpace(line.back())) line.chop(1);
  QString unicodeTrimmed;
  if (!line.isEmpty() && static_cast<unsigned char>(line.back()) >= 0x80) {
    // Blanks beyond ASCII at the end (a no-break space, say) go too.
    unicodeTrimmed = sseRightTrimmed(QString::fromUtf8(line));
  }
  if (line.isEmpty() || line.front() == ':' || !line.startsWith("data:")) return;
  QByteArrayView payloadView = line.sliced(5);
  QByteArray owned;
  // The decoding route is for a non-ASCII byte at either edge, where a blank might hide. mid(5) is
  // right on decoded text too, because the prefix "data:" is five ASCII characters.
  if (!unicodeTrimmed.isNull() || (!payloadView.isEmpty() && static_cast<unsigned char>(payloadView.front()) >= 0x80)) {
    const QString text = (unicodeTrimmed.isNull() ? QString::fromUtf8(payloadView) : unicodeTrimmed.mid(5)).trimmed();
    owned = text.toUtf8();
    payloadView = owned;
  } else {
    while (!payloadView.isEmpty() && sseAsciiSpace(payloadView.front())) payloadView = payloadView.sliced(1);
  }
  if (payloadView.isEmpty()) return;
  if (payloadView == QByteArrayView("[DONE]")) {
    m_ended = true;
    step.ended = true;
    return;
  }
  // Must come after the [DONE] check and before the parser. An empty text is understood but adds
  // no chunk.
  if (std::optional<QString> simple = sseSimpleDelta(payloadView)) {
    if (!simple->isEmpty()) step.chunks.append(sseDelta(std::move(*simple)));
    return;
  }
  // fromRawData() does not copy: the bytes belong to the line or to `owned`, and both outlive this
  // use.
  const QByteArray bytes = QByteArray::fromRawData(payloadView.data(), payloadView.size());
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error == QJsonParseError::NoError && doc.isArray()) return;
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    // Scalars at the top level, and text that is not JSON at all.
    const std::optional<OrderedJson> scalar = OrderedJsonIo::parse(bytes);
    if (!scalar || scalar->is_null()) {
      // Text that is not JSON is taken as reply text as it stands, so "data: hello" gives hello.
      step.chunks.append(sseDelta(QString::fromUtf8(payloadView)));
    } else if (scalar->is_string()) {
      const QString text = OrderedJsonIo::toQString(*scalar);
      if (!text.isEmpty()) step.chunks.append(sseDelta(text));
    }
    return;
  }
  const QJsonObject event = doc.object();

  // Most events are one key of reply text: told by that key alone.
  if (event.size() == 1) {
    for (QStringView key : kSseDeltaKeys) {
      const QJsonValue v = event.value(key);
      if (v.isUndefined()) continue;
      // A known key with a value that is not a string, such as an object under "delta", is left to
      // the general checks below.
      if (!v.isString()) break;
      QString text = v.toString();
      if (!text.isEmpty()) step.chunks.append(sseDelta(std::move(text)));
      return;
    }
  }

  const bool final = sseTrue(event, u"done") || sseTrue(event, u"isFinal") || sseSet(event, u"outcome") ||
                     sseSet(event, u"finish_reason") || sseSet(event, u"finishReason");
  const QJsonValue lowerError = event.value(QStringView(u"error"));
  const QJsonValue upperError = event.value(QStringView(u"Error"));
  const bool lowerMissing = lowerError.isUndefined() || lowerError.isNull();
  const QJsonValue found = lowerMissing ? upperError : lowerError;
  // A blank error text is no error, so {"error":" "} does not end the reply.
  const bool isError = !found.isUndefined() && !found.isNull() && !sseTextForm(found).trimmed().isEmpty();

  if (!final && !isError) {
    const std::optional<QString> delta = deltaFromMap(event);
    if (delta && !delta->isEmpty()) step.chunks.append(sseDelta(*delta));
    return;
  }
  QJsonObject copy = event;
  // Moves a capitalised "Error" to the lower-case key, so the result is built from one spelling. A
  // usable lower-case value is never overwritten.
  if (isError && lowerMissing) copy.insert(QStringLiteral("error"), found);
  AiPlatformStreamChunk result;
  result.result = AiPlatformChatResult::fromJson(copy);
  // An event that ends the reply goes out as a result only; text it carries is not sent as a
  // separate delta.
  step.chunks.append(result);
  m_ended = true;
  step.ended = true;
}

// The nested forms win over the flat keys: choices[0].delta.content, then choices[0].text, then
// kSseDeltaKeys in order. The first string found is the answer even when it is empty, so callers
// check for that themselves.
std::optional<QString> AiSseReader::deltaFromMap(const QJsonObject& event) {
  // Each value is looked up once.
  const QJsonValue choices = event.value(QStringView(u"choices"));
  const QJsonArray list = choices.isArray() ? choices.toArray() : QJsonArray();
  const QJsonValue head = list.isEmpty() ? QJsonValue() : list.first();
  if (head.isObject()) {
    const QJsonObject first = head.toObject();
    const QJsonValue delta = first.value(QStringView(u"delta"));
    if (delta.isObject()) {
      const QJsonValue content = delta.toObject().value(QStringView(u"content"));
      if (content.isString()) return content.toString();
    }
    const QJsonValue text = first.value(QStringView(u"text"));
    if (text.isString()) return text.toString();
  }
  for (QStringView key : kSseDeltaKeys) {
    const QJsonValue v = event.value(key);
    if (v.isString()) return v.toString();
  }
  return std::nullopt;
}

// Gives none for an empty body, broken JSON or a top level that is not an object. When "data"
// holds an object, that inner object is read and its siblings are ignored.
std::optional<AiPlatformChatResult> AiSseReader::resultFromBody(const QString& body) {
  const QString trimmed = body.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  QJsonObject object = doc.object();
  const QJsonValue data = object.value(QLatin1String("data"));
  if (data.isObject()) object = data.toObject();
  return AiPlatformChatResult::fromJson(object);
}
