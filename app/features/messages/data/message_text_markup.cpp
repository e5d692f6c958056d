#include "features/messages/data/message_text_markup.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/raw_uri.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr QChar forwardMark = QChar(0x21AA);
constexpr QChar forwardNameEnd = QChar(0x2063);
constexpr QChar backtick = u'`';
constexpr int closeSearchWindow = 4096;
constexpr int maxDepth = 8;
constexpr int maxLanguageLength = 20;

bool isSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 9 && u <= 13) || u == 32 || u == 160;
}

bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u > 127;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isEscapable(QChar c) { return QStringView(u"*_~`|\\").contains(c); }

bool isInlineMarker(QChar c) { return c == u'*' || c == u'_' || c == u'~'; }

struct Style {
  bool bold = false, italic = false, strikethrough = false, mono = false, spoiler = false;

  bool has(QChar marker) const { return marker == u'*' ? bold : marker == u'_' ? italic : strikethrough; }
  Style with(QChar marker) const {
    Style s = *this;
    if (marker == u'*') s.bold = true;
    else if (marker == u'_') s.italic = true;
    else s.strikethrough = true;
    return s;
  }
};

// Built in place: a span is large, and a first screen makes hundreds.
void appendSpan(QList<MessageTextSpan>& out, QString text, const Style& style,
                std::optional<MessageLink> link = std::nullopt) {
  MessageTextSpan& span = out.emplaceBack();
  span.text = std::move(text);
  span.bold = style.bold;
  span.italic = style.italic;
  span.strikethrough = style.strikethrough;
  span.mono = style.mono;
  span.spoiler = style.spoiler;
  span.link = std::move(link);
}

struct Segment {
  QString text;
  bool isCode = false;
  std::optional<QString> language;
};

bool isLanguage(const QString& text) {
  if (text.isEmpty() || text.size() > maxLanguageLength) return false;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                    QStringView(u"+#._-").contains(c);
    if (!ok) return false;
  }
  return true;
}

QList<Segment> splitCodeBlocks(const QString& body) {
  static const QString fence = QStringLiteral("```");
  QList<Segment> segments;
  qsizetype pos = 0;
  while (true) {
    const qsizetype open = body.indexOf(fence, pos);
    if (open < 0) break;
    const qsizetype close = body.indexOf(fence, open + 3);
    if (close < 0) break;
    if (open > pos) segments.append({body.mid(pos, open - pos), false, std::nullopt});
    QString content = body.mid(open + 3, close - open - 3);
    std::optional<QString> language;
    const qsizetype lineEnd = content.indexOf(u'\n');
    if (lineEnd >= 1) {
      const QString candidate = Util::trimUnicode(content.left(lineEnd));
      if (isLanguage(candidate)) {
        language = candidate;
        content = content.mid(lineEnd + 1);
      }
    }
    if (content.startsWith(u'\n')) content.remove(0, 1);
    if (content.endsWith(u'\n')) content.chop(1);
    segments.append({content, true, language});
    pos = close + 3;
  }
  if (pos < body.size()) segments.append({body.mid(pos), false, std::nullopt});
  return segments;
}

qsizetype findInlineClose(QStringView s, qsizetype start, QChar marker) {
  const qsizetype limit = std::min<qsizetype>(start + closeSearchWindow, s.size());
  for (qsizetype j = start; j < limit; ++j) {
    const QChar c = s[j];
    if (c == u'\\') {
      ++j;
      continue;
    }
    if (c != marker) continue;
    if (isSpace(s[j - 1])) continue;
    if (j == s.size() - 1 || !isWordChar(s[j + 1])) return j;
  }
  return -1;
}

qsizetype findLiteralClose(QStringView s, qsizetype start, QStringView marker) {
  const qsizetype limit = std::min<qsizetype>(start + closeSearchWindow, s.size());
  const qsizetype width = marker.size();
  for (qsizetype r = start; r + width <= limit; ++r) {
    if (s[r] == u'\\') {
      ++r;
      continue;
    }
    if (s[r] == marker[0] && (width == 1 || s.mid(r, width) == marker)) return r;
  }
  return -1;
}

bool canOpen(QStringView s, qsizetype i) {
  if (i > 0 && isWordChar(s[i - 1])) return false;
  if (i + 1 >= s.size()) return false;
  const QChar next = s[i + 1];
  return !isSpace(next) && next != s[i];
}

const QRegularExpression& linkPattern() {
  static const QRegularExpression pattern = [] {
    const QString space = QString::fromLatin1(DmRow::unicodeSpaceClass);
    const QString source =
        QStringLiteral("(?:https?://|www\\.)[^%1<>\"'`\\[\\]{}]+"
                       "|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}"
                       "|@[A-Za-z0-9_.]{2,32}"
                       "|\\+?[0-9][0-9 ()\\-]{5,20}[0-9]")
            .arg(space);
    QRegularExpression re(source, QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
  }();
  return pattern;
}

// The same text with every lone surrogate as U+FFFD: one code unit for
// one, so positions stay, and the matcher gets valid UTF-16.
QString validUtf16(QStringView text) {
  QString out = text.toString();
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) out[i] = QChar(QChar::ReplacementCharacter);
  }
  return out;
}

bool trailingToDrop(QStringView candidate) {
  const QChar last = candidate.back();
  if (QStringView(u".,;:!?\"'").contains(last)) return true;
  const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : QChar();
  if (open.isNull()) return false;
  return candidate.count(last) > candidate.count(open);
}

bool isDate(const QString& c) {
  // \d{4}-\d{1,2}-\d{1,2} or \d{1,2}-\d{1,2}-\d{4}
  const QStringList parts = c.split(u'-');
  if (parts.size() != 3) return false;
  for (const QString& p : parts) {
    if (p.isEmpty()) return false;
    for (QChar ch : p)
      if (!isDigit(ch)) return false;
  }
  const auto between = [](const QString& p, int lo, int hi) { return p.size() >= lo && p.size() <= hi; };
  return (parts[0].size() == 4 && between(parts[1], 1, 2) && between(parts[2], 1, 2)) ||
         (between(parts[0], 1, 2) && between(parts[1], 1, 2) && parts[2].size() == 4);
}

char16_t asciiLower(char16_t u) { return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u; }

// Whether `text` lower-cased starts with the lower-case ASCII `prefix`,
// without the copy: nothing outside ASCII lower-cases to an ASCII letter of
// a link prefix. (Unicode case folding would also take U+017F for "s".)
bool startsWithAsciiLower(QStringView text, const char* prefix) {
  qsizetype i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() || asciiLower(text[i].unicode()) != char16_t(prefix[i])) return false;
  return true;
}

std::optional<MessageLink> classify(const QString& candidate, QStringView run, qsizetype start, qsizetype end) {
  const bool www = startsWithAsciiLower(candidate, "www.");
  if (www || startsWithAsciiLower(candidate, "http://") || startsWithAsciiLower(candidate, "https://")) {
    MessageLink link{MessageLinkKind::url, candidate, candidate, {}, false};
    if (www) link.target = QStringLiteral("https://") + candidate;
    const auto uri = RawUri::split(link.target);
    if (uri) link.host = uri->host.toLower();
    bool nonAscii = false;
    for (QChar c : link.host) nonAscii = nonAscii || c.unicode() > 127;
    link.suspicious = !uri || link.host.isEmpty() || uri->hasUserInfo || link.host.contains(QLatin1String("xn--")) ||
                      link.host.contains(u'%') || nonAscii;
    return link;
  }
  if (candidate.contains(u'@') && !candidate.startsWith(u'@')) {
    const QString host = candidate.mid(candidate.lastIndexOf(u'@') + 1).toLower();
    return MessageLink{MessageLinkKind::email, candidate, QStringLiteral("mailto:") + candidate, host, false};
  }
  const QChar before = start > 0 ? run[start - 1] : QChar();
  if (candidate.startsWith(u'@')) {
    if (start > 0 && isWordChar(before)) return std::nullopt;
    QString mention = candidate;
    while (mention.endsWith(u'.')) mention.chop(1);
    if (mention.size() < 3) return std::nullopt;
    return MessageLink{MessageLinkKind::mention, mention, mention, {}, false};
  }
  if (start > 0 && (isWordChar(before) || QStringView(u"/:.-").contains(before))) return std::nullopt;
  if (end < run.size() && isWordChar(run[end])) return std::nullopt;
  if (isDate(candidate)) return std::nullopt;
  QString digits;
  bool separated = false;
  for (QChar c : candidate) {
    if (isDigit(c)) digits += c;
    if (QStringView(u" ()-").contains(c)) separated = true;
  }
  if (digits.size() < 7 || digits.size() > 15) return std::nullopt;
  const bool plus = candidate.startsWith(u'+');
  if (!plus && !separated && digits.size() < 9) return std::nullopt;
  return MessageLink{MessageLinkKind::phone, candidate, QStringLiteral("tel:") + (plus ? QStringLiteral("+") : QString()) + digits,
                     {}, false};
}

// Every link candidate holds a digit, an "@", a "." or "http": a run
// without any of them needs no pattern match.
bool mayHoldLink(QStringView run) {
  const qsizetype n = run.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = run[i].unicode();
    if ((u >= '0' && u <= '9') || u == '@' || u == '.') return true;
    if (asciiLower(u) == 'h' && i + 3 < n && asciiLower(run[i + 1].unicode()) == 't' &&
        asciiLower(run[i + 2].unicode()) == 't' && asciiLower(run[i + 3].unicode()) == 'p')
      return true;
  }
  return false;
}

bool hasSurrogate(QStringView run) {
  return std::any_of(run.begin(), run.end(), [](QChar c) { return c.isSurrogate(); });
}

// `run` is a slice of the body, or the text an escape made; each span gets
// its own copy of its part.
void emitWithLinks(QStringView run, const Style& style, QList<MessageTextSpan>& out) {
  if (!mayHoldLink(run)) {
    appendSpan(out, run.toString(), style);
    return;
  }
  QString repaired;
  if (hasSurrogate(run)) repaired = validUtf16(run);
  const QStringView subject = repaired.isNull() ? run : QStringView(repaired);
  qsizetype cursor = 0;
  // Match after match, as a global match goes, but no search of a rest that
  // cannot hold a link. The subject is valid UTF-16 by now, so the matcher
  // need not check it again.
  for (qsizetype from = 0; from < subject.size() && mayHoldLink(subject.mid(from));) {
    const QRegularExpressionMatch m = linkPattern().match(subject, from, QRegularExpression::NormalMatch,
                                                          QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!m.hasMatch()) break;
    from = m.capturedEnd();
    const qsizetype start = m.capturedStart();
    QStringView found = run.mid(start, m.capturedLength());
    while (!found.isEmpty() && trailingToDrop(found)) found.chop(1);
    if (found.isEmpty()) continue;
    const qsizetype end = start + found.size();
    QString candidate = found.toString();
    auto link = classify(candidate, run, start, end);
    if (!link) continue;
    if (start > cursor) appendSpan(out, run.mid(cursor, start - cursor).toString(), style);
    appendSpan(out, std::move(candidate), style, std::move(link));
    cursor = end;
  }
  if (cursor < run.size()) appendSpan(out, run.mid(cursor).toString(), style);
}

void parseInline(QStringView s, const Style& style, int depth, QList<MessageTextSpan>& out, bool detectLinks) {
  // Literal text collects as a slice of `s` while it can; an escape turns it into an owned buffer.
  QString buffer;
  qsizetype sliceStart = -1;
  const auto takeSlice = [&](qsizetype end) {
    if (sliceStart < 0) return;
    buffer.append(s.mid(sliceStart, end - sliceStart));
    sliceStart = -1;
  };
  qsizetype i = 0;
  const auto flush = [&] {
    if (buffer.isEmpty()) {
      if (sliceStart < 0) return;
      const QStringView run = s.mid(sliceStart, i - sliceStart);
      sliceStart = -1;
      if (detectLinks) emitWithLinks(run, style, out);
      else appendSpan(out, run.toString(), style);
      return;
    }
    takeSlice(i);
    if (detectLinks) emitWithLinks(buffer, style, out);
    else appendSpan(out, buffer, style);
    buffer.clear();
  };
  while (i < s.size()) {
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < s.size() && isEscapable(s[i + 1])) {
      takeSlice(i);
      buffer += s[i + 1];
      i += 2;
      continue;
    }
    if (c == backtick && !style.mono) {
      const qsizetype close = findLiteralClose(s, i + 1, u"`");
      if (close > i + 1) {
        flush();
        Style mono = style;
        mono.mono = true;
        appendSpan(out, s.mid(i + 1, close - i - 1).toString(), mono);
        i = close + 1;
        continue;
      }
    }
    if (c == u'|' && i + 1 < s.size() && s[i + 1] == u'|' && !style.spoiler && depth < maxDepth) {
      const qsizetype close = findLiteralClose(s, i + 2, u"||");
      if (close > i + 2) {
        flush();
        Style spoiler = style;
        spoiler.spoiler = true;
        parseInline(s.mid(i + 2, close - i - 2), spoiler, depth + 1, out, detectLinks);
        i = close + 2;
        continue;
      }
    }
    if (isInlineMarker(c) && !style.has(c) && depth < maxDepth && canOpen(s, i)) {
      const qsizetype close = findInlineClose(s, i + 1, c);
      if (close > i + 1) {
        flush();
        parseInline(s.mid(i + 1, close - i - 1), style.with(c), depth + 1, out, detectLinks);
        i = close + 1;
        continue;
      }
    }
    if (sliceStart < 0) sliceStart = i;
    ++i;
  }
  flush();
}

// About one span per marker and two per "@" (a link and the text after
// it): room made once instead of the list growing span by span.
qsizetype expectedSpans(QStringView body) {
  static constexpr auto weights = [] {
    std::array<unsigned char, 128> w{};
    for (const char c : {'*', '_', '~', '`', '|'}) w[size_t(c)] = 1;
    w[size_t('@')] = 2;
    return w;
  }();
  qsizetype n = 1;
  const char16_t* const end = body.utf16() + body.size();
  for (const char16_t* p = body.utf16(); p != end; ++p)
    if (*p < 128) n += weights[*p];
  return std::min<qsizetype>(n, 256);
}

QString markerText(MessageFormatMarker marker) {
  switch (marker) {
    case MessageFormatMarker::bold:
      return QStringLiteral("*");
    case MessageFormatMarker::italic:
      return QStringLiteral("_");
    case MessageFormatMarker::strikethrough:
      return QStringLiteral("~");
    case MessageFormatMarker::mono:
      return QStringLiteral("`");
    case MessageFormatMarker::spoiler:
      break;
  }
  return QStringLiteral("||");
}

QString kindName(MessageLinkKind kind) {
  switch (kind) {
    case MessageLinkKind::url:
      return QStringLiteral("url");
    case MessageLinkKind::email:
      return QStringLiteral("email");
    case MessageLinkKind::mention:
      return QStringLiteral("mention");
    case MessageLinkKind::phone:
      break;
  }
  return QStringLiteral("phone");
}

}  // namespace

QString MessageLink::debugText() const {
  return QStringLiteral("MessageLink(%1, %2, host=%3, suspicious=%4)")
      .arg(kindName(kind), target, host, suspicious ? QStringLiteral("true") : QStringLiteral("false"));
}

QString MessageTextSpan::debugText() const {
  QStringList flags;
  if (bold) flags << QStringLiteral("b");
  if (italic) flags << QStringLiteral("i");
  if (strikethrough) flags << QStringLiteral("s");
  if (mono) flags << QStringLiteral("m");
  if (spoiler) flags << QStringLiteral("sp");
  if (code) flags << QStringLiteral("code");
  if (link) flags << QStringLiteral("link");
  return QStringLiteral("MessageTextSpan(\"%1\" %2)").arg(text, flags.join(u' '));
}

QString ParsedMessageText::plainText() const {
  QString text;
  for (const auto& span : spans) text += span.text;
  return text;
}

ParsedMessageText parseMessageText(const QString& text, bool detectLinks) {
  ParsedMessageText parsed;
  QString body = text;
  if (auto header = readForwardAttribution(text)) {
    body = std::move(header->body);
    parsed.forwardedFrom = std::move(header->name);
  }
  if (body.isEmpty()) return parsed;
  if (body.size() > maxParsedBodyLength) {
    MessageTextSpan whole;
    whole.text = body;
    parsed.spans.append(whole);
    return parsed;
  }
  parsed.spans.reserve(expectedSpans(body));
  for (const Segment& segment : splitCodeBlocks(body)) {
    if (segment.isCode) {
      MessageTextSpan code;
      code.text = segment.text;
      code.mono = true;
      code.code = true;
      code.codeLanguage = segment.language;
      parsed.spans.append(code);
    } else {
      parseInline(segment.text, Style{}, 0, parsed.spans, detectLinks);
    }
  }
  for (const auto& span : parsed.spans)
    if (span.link && span.link->kind == MessageLinkKind::url && !parsed.urls.contains(span.link->target))
      parsed.urls << span.link->target;
  return parsed;
}

QString stripMessageMarkup(const QString& body) { return parseMessageText(body, false).plainText(); }

MessageFormatEdit applyMessageFormat(const QString& text, int selectionStart, int selectionEnd,
                                     MessageFormatMarker marker) {
  const QString m = markerText(marker);
  const int h = int(m.size());
  const int length = int(text.size());
  const int a = std::clamp(selectionStart, 0, length);
  const int b = std::clamp(selectionEnd, 0, length);
  int lo = std::min(a, b), hi = std::max(a, b);
  while (lo < hi && isSpace(text[lo])) ++lo;
  while (lo < hi && isSpace(text[hi - 1])) --hi;
  if (lo == hi) return {text.left(lo) + m + m + text.mid(lo), lo + h, lo + h};
  const QString s = text.mid(lo, hi - lo);
  const int g = int(s.size());
  if (g > 2 * h && s.startsWith(m) && s.endsWith(m))
    return {text.left(lo) + s.mid(h, g - 2 * h) + text.mid(hi), lo, lo + g - 2 * h};
  if (lo >= h && hi + h <= length && QStringView(text).mid(lo - h, h) == m && QStringView(text).mid(hi, h) == m)
    return {text.left(lo - h) + s + text.mid(hi + h), lo - h, lo - h + g};
  return {text.left(lo) + m + s + m + text.mid(hi), lo, hi + 2 * h};
}

QString sanitiseForwardName(const QString& name) {
  QString clean = name;
  clean.remove(forwardNameEnd);
  clean.replace(u'\r', u' ');
  clean.replace(u'\n', u' ');
  clean = Util::trimUnicode(clean);
  if (clean.size() <= maxForwardNameLength) return clean;
  // Cut between characters, never inside one: a lone surrogate is not UTF-8.
  return Util::trimUnicode(Util::cutAtCodePoint(clean, maxForwardNameLength - 1)) + QChar(0x2026);
}

std::optional<ForwardAttribution> readForwardAttribution(const QString& text) {
  if (text.size() < 2 || text[0] != forwardMark || text[1] != u' ') return std::nullopt;
  const qsizetype end = text.indexOf(forwardNameEnd, 2);
  if (end < 0) return std::nullopt;
  const qsizetype lineFeed = text.indexOf(u'\n');
  if (lineFeed >= 0 && lineFeed < end) return std::nullopt;
  const QString name = Util::trimUnicode(text.mid(2, end - 2));
  if (name.isEmpty() || name.size() > maxForwardNameLength) return std::nullopt;
  return ForwardAttribution{name, lineFeed >= 0 ? text.mid(lineFeed + 1) : QString()};
}

QString encodeForwardedBody(const QString& body, const QString& senderName) {
  if (readForwardAttribution(body)) return body;
  const QString name = sanitiseForwardName(senderName);
  if (name.isEmpty()) return body;
  qsizetype start = 0;
  while (start < body.size() && (body[start].isSpace() || body[start].unicode() == 0xFEFF)) ++start;
  const QString rest = body.mid(start);
  QString encoded = QString(forwardMark) + u' ' + name + forwardNameEnd;
  if (!rest.isEmpty()) encoded += u'\n' + rest;
  return encoded;
}
