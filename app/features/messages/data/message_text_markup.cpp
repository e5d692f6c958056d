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

// The marks and embeddings that change the order text is shown in.
bool isBidiControl(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool hasBidiControl(QStringView text) { return std::any_of(text.begin(), text.end(), isBidiControl); }

// As shown: each control as the replacement mark, which orders nothing.
QString neutralisedBidi(QStringView text) {
  QString out = text.toString();
  for (QChar& c : out)
    if (isBidiControl(c)) c = QChar(QChar::ReplacementCharacter);
  return out;
}

// As opened: each control percent-encoded, as a browser would send it.
QString percentEncodedBidi(const QString& target) {
  QString out;
  out.reserve(target.size());
  for (QChar c : target) {
    if (!isBidiControl(c)) {
      out += c;
      continue;
    }
    for (const char byte : QString(c).toUtf8()) out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QChar(u'0')).toUpper();
  }
  return out;
}

bool isEscapable(QChar c) { return QStringView(u"*_~`|\\").contains(c); }

bool isInlineMarker(QChar c) { return c == u'*' || c == u'_' || c == u'~'; }

// The characters at which inline markup can begin: an escape, a marker, a
// backtick or a bar.
bool mayStartMarkup(char16_t u) {
  switch (u) {
    case u'\\':
    case u'*':
    case u'_':
    case u'~':
    case u'`':
    case u'|':
      return true;
    default:
      return false;
  }
}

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

// Where the spans go: each one's text is written on at the end of the
// parse's text, into room made once and cut to its length by `finish`, and
// the span records the range, so a span costs no text of its own.
struct SpanSink {
  ParsedMessageText& parsed;
  qsizetype written = 0;

  explicit SpanSink(ParsedMessageText& parsed, qsizetype room) : parsed(parsed) { parsed.text.resize(room); }

  MessageTextSpan& add(QStringView piece, const Style& style) {
    // The pieces are parts of the body less its markers, so the room
    // suffices; should it not, the text grows.
    if (written + piece.size() > parsed.text.size()) parsed.text.resize(2 * (written + piece.size()));
    std::copy(piece.begin(), piece.end(), parsed.text.data() + written);
    MessageTextSpan& span = parsed.spans.emplaceBack();
    span.start = written;
    span.length = piece.size();
    written += piece.size();
    span.bold = style.bold;
    span.italic = style.italic;
    span.strikethrough = style.strikethrough;
    span.mono = style.mono;
    span.spoiler = style.spoiler;
    return span;
  }
  void addLink(QStringView piece, const Style& style, MessageLink link) {
    if (parsed.links.isEmpty()) parsed.links.reserve(16);
    add(piece, style).link = parsed.links.size();
    parsed.links.append(std::move(link));
  }
  void finish() { parsed.text.truncate(written); }
};

struct Segment {
  QStringView text;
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

QList<Segment> splitCodeBlocks(QStringView body) {
  // A search for the backtick and a look at the two after it: a general
  // search for the three is slower than the rest of a parse.
  const auto findFence = [body](qsizetype from) -> qsizetype {
    for (qsizetype at = body.indexOf(backtick, from); at >= 0; at = body.indexOf(backtick, at + 1))
      if (at + 2 < body.size() && body[at + 1] == backtick && body[at + 2] == backtick) return at;
    return -1;
  };
  QList<Segment> segments;
  qsizetype pos = 0;
  while (true) {
    const qsizetype open = findFence(pos);
    if (open < 0) break;
    const qsizetype close = findFence(open + 3);
    if (close < 0) break;
    if (open > pos) segments.append({body.sliced(pos, open - pos), false, std::nullopt});
    QStringView content = body.sliced(open + 3, close - open - 3);
    std::optional<QString> language;
    const qsizetype lineEnd = content.indexOf(u'\n');
    if (lineEnd >= 1) {
      const QString candidate = Util::trimUnicode(content.first(lineEnd).toString());
      if (isLanguage(candidate)) {
        language = candidate;
        content = content.sliced(lineEnd + 1);
      }
    }
    if (content.startsWith(u'\n')) content = content.sliced(1);
    if (content.endsWith(u'\n')) content.chop(1);
    segments.append({content, true, language});
    pos = close + 3;
  }
  if (pos < body.size()) segments.append({body.sliced(pos), false, std::nullopt});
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

// How many links one match finds: every call of the matcher costs a few
// allocations, which a text with several links would pay for each.
constexpr int linksPerMatch = 4;
// How far after a link the same match looks for the next one. The search
// inside a match tries every candidate at every position, where a search of
// its own skips ahead: unbounded, a long run of word characters and dots
// after a link costs time that grows with the square of its length.
constexpr int linkGapPerMatch = 32;

// A link candidate, and after it up to three more, each the first candidate
// that starts after the one before it ends and not further than
// `linkGapPerMatch` from it: the same candidates as a match repeated from
// the end of the last one, which takes over where a gap is wider.
const QRegularExpression& linkPattern() {
  static const QRegularExpression pattern = [] {
    const QString space = QString::fromLatin1(DmRow::unicodeSpaceClass);
    const QString link =
        QStringLiteral("(?:https?://|www\\.)[^%1<>\"'`\\[\\]{}]+"
                       "|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}"
                       "|@[A-Za-z0-9_.]{2,32}"
                       "|\\+?[0-9][0-9 ()\\-]{5,20}[0-9]")
            .arg(space);
    QString source = QLatin1Char('(') + link + QLatin1Char(')');
    QString closing;
    for (int i = 1; i < linksPerMatch; ++i) {
      source += QStringLiteral("(?:[\\s\\S]{0,%1}?(").arg(linkGapPerMatch) + link + QLatin1Char(')');
      closing += QStringLiteral(")?");
    }
    source += closing;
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
  switch (last.unicode()) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'"':
    case u'\'':
      return true;
    default:
      break;
  }
  const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : QChar();
  if (open.isNull()) return false;
  return candidate.count(last) > candidate.count(open);
}

bool isDate(QStringView c) {
  // \d{4}-\d{1,2}-\d{1,2} or \d{1,2}-\d{1,2}-\d{4}
  const QList<QStringView> parts = c.split(u'-');
  if (parts.size() != 3) return false;
  for (QStringView p : parts) {
    if (p.isEmpty()) return false;
    for (QChar ch : p)
      if (!isDigit(ch)) return false;
  }
  const auto between = [](QStringView p, int lo, int hi) { return p.size() >= lo && p.size() <= hi; };
  return (parts[0].size() == 4 && between(parts[1], 1, 2) && between(parts[2], 1, 2)) ||
         (between(parts[0], 1, 2) && between(parts[1], 1, 2) && parts[2].size() == 4);
}

char16_t asciiLower(char16_t u) { return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u; }

bool hostLooksDisguisedLowered(const QString& host) {
  for (QChar c : host)
    if (c.unicode() > 127) return true;
  return host.contains(QLatin1String("xn--")) || host.contains(u'%');
}

// Whether `text` lower-cased starts with the lower-case ASCII `prefix`,
// without the copy: nothing outside ASCII lower-cases to an ASCII letter of
// a link prefix. (Unicode case folding would also take U+017F for "s".)
bool startsWithAsciiLower(QStringView text, const char* prefix) {
  qsizetype i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() || asciiLower(text[i].unicode()) != char16_t(prefix[i])) return false;
  return true;
}

QString joined(QStringView prefix, QStringView rest) {
  QString out;
  out.reserve(prefix.size() + rest.size());
  out.append(prefix);
  out.append(rest);
  return out;
}

// "xn--" (a Unicode name in ASCII form), "%" or a character outside ASCII
// in the host as shown, lower-cased: a host that may read as another one.
bool hostLooksDisguised(QStringView host) {
  const qsizetype n = host.size();
  for (qsizetype i = 0; i < n; ++i) {
    // Lower-casing can bring a character into ASCII (the Kelvin sign is a
    // "k"): such a host is judged as shown.
    if (host[i].unicode() > 127) return hostLooksDisguisedLowered(host.toString().toLower());
  }
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = asciiLower(host[i].unicode());
    if (u == u'%') return true;
    if (u == u'x' && i + 3 < n && asciiLower(host[i + 1].unicode()) == u'n' && host[i + 2] == u'-' &&
        host[i + 3] == u'-')
      return true;
  }
  return false;
}

qsizetype lastIndexOfChar(QStringView text, QChar c) {
  for (qsizetype i = text.size() - 1; i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}

// A link's text is the candidate as found: it never ends in a dot, which
// trailingToDrop takes off first.
std::optional<MessageLink> classify(QStringView candidate, QStringView run, qsizetype start, qsizetype end) {
  const bool www = startsWithAsciiLower(candidate, "www.");
  if (www || startsWithAsciiLower(candidate, "http://") || startsWithAsciiLower(candidate, "https://")) {
    MessageLink link{MessageLinkKind::url, www ? joined(u"https://", candidate) : candidate.toString()};
    const auto uri = RawUriView::split(link.target);
    if (uri && !uri->host.isEmpty()) {
      link.hostStart = uri->host.data() - link.target.constData();
      link.hostLength = uri->host.size();
    }
    link.suspicious = !uri || uri->host.isEmpty() || uri->hasUserInfo || hostLooksDisguised(uri->host);
    // A control in the path can make the shown link read as another one.
    if (hasBidiControl(link.target)) {
      link.suspicious = true;
      link.target = percentEncodedBidi(link.target);
      if (const auto encoded = RawUriView::split(link.target); encoded && !encoded->host.isEmpty()) {
        link.hostStart = encoded->host.data() - link.target.constData();
        link.hostLength = encoded->host.size();
      }
    }
    return link;
  }
  if (candidate.contains(u'@') && !candidate.startsWith(u'@')) {
    static constexpr QStringView scheme = u"mailto:";
    const qsizetype hostStart = scheme.size() + lastIndexOfChar(candidate, u'@') + 1;
    return MessageLink{MessageLinkKind::email, joined(scheme, candidate), hostStart,
                       scheme.size() + candidate.size() - hostStart, false};
  }
  const QChar before = start > 0 ? run[start - 1] : QChar();
  if (candidate.startsWith(u'@')) {
    if (start > 0 && isWordChar(before)) return std::nullopt;
    if (candidate.size() < 3) return std::nullopt;
    return MessageLink{MessageLinkKind::mention, candidate.toString()};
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
  return MessageLink{MessageLinkKind::phone, (plus ? QStringLiteral("tel:+") : QStringLiteral("tel:")) + digits};
}

// Every link candidate holds a digit, an "@", a "." or "http": where the
// last of them stands, or -1. Text after it needs no pattern match.
qsizetype lastLinkHint(QStringView run) {
  const qsizetype n = run.size();
  for (qsizetype i = n - 1; i >= 0; --i) {
    const char16_t u = run[i].unicode();
    if ((u >= '0' && u <= '9') || u == '@' || u == '.') return i;
    if (asciiLower(u) == 'h' && i + 3 < n && asciiLower(run[i + 1].unicode()) == 't' &&
        asciiLower(run[i + 2].unicode()) == 't' && asciiLower(run[i + 3].unicode()) == 'p')
      return i;
  }
  return -1;
}

bool hasSurrogate(QStringView run) {
  return std::any_of(run.begin(), run.end(), [](QChar c) { return c.isSurrogate(); });
}

// `run` is a slice of the body, or the text an escape made.
void emitWithLinks(QStringView run, const Style& style, SpanSink& out) {
  const qsizetype lastHint = lastLinkHint(run);
  if (lastHint < 0) {
    out.add(run, style);
    return;
  }
  QString repaired;
  if (hasSurrogate(run)) repaired = validUtf16(run);
  const QStringView subject = repaired.isNull() ? run : QStringView(repaired);
  qsizetype cursor = 0;
  // Candidate after candidate, as a global match goes, but no search of a
  // rest that cannot hold a link. The subject is valid UTF-16 by now, so the
  // matcher need not check it again.
  const auto take = [&](qsizetype start, qsizetype length) {
    QStringView found = run.sliced(start, length);
    while (!found.isEmpty() && trailingToDrop(found)) found.chop(1);
    if (found.isEmpty()) return;
    const qsizetype end = start + found.size();
    auto link = classify(found, run, start, end);
    if (!link) return;
    if (start > cursor) out.add(run.sliced(cursor, start - cursor), style);
    if (hasBidiControl(found))
      out.addLink(neutralisedBidi(found), style, std::move(*link));
    else
      out.addLink(found, style, std::move(*link));
    cursor = end;
  };
  for (qsizetype from = 0; from <= lastHint;) {
    const QRegularExpressionMatch m = linkPattern().match(subject, from, QRegularExpression::NormalMatch,
                                                          QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!m.hasMatch()) break;
    int group = 1;
    for (; group <= linksPerMatch && m.hasCaptured(group); ++group) {
      take(m.capturedStart(group), m.capturedLength(group));
      from = m.capturedEnd(group);
    }
    // A group left empty says that no candidate starts in the gap it looked
    // through; one may start after it.
    if (group <= linksPerMatch) from += linkGapPerMatch + 1;
  }
  if (cursor < run.size()) out.add(run.sliced(cursor), style);
}

void parseInline(QStringView s, const Style& style, int depth, SpanSink& out, bool detectLinks) {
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
      else out.add(run, style);
      return;
    }
    takeSlice(i);
    if (detectLinks) emitWithLinks(buffer, style, out);
    else out.add(buffer, style);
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
        out.add(s.sliced(i + 1, close - i - 1), mono);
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
    // Literal text up to the next character that may begin markup.
    for (++i; i < s.size() && !mayStartMarkup(s[i].unicode()); ++i) {
    }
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
      .arg(kindName(kind), target, host(), suspicious ? QStringLiteral("true") : QStringLiteral("false"));
}

QString ParsedMessageText::debugText(const MessageTextSpan& span) const {
  QStringList flags;
  if (span.bold) flags << QStringLiteral("b");
  if (span.italic) flags << QStringLiteral("i");
  if (span.strikethrough) flags << QStringLiteral("s");
  if (span.mono) flags << QStringLiteral("m");
  if (span.spoiler) flags << QStringLiteral("sp");
  if (span.code) flags << QStringLiteral("code");
  if (span.hasLink()) flags << QStringLiteral("link");
  return QStringLiteral("MessageTextSpan(\"%1\" %2)").arg(textOf(span), flags.join(u' '));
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
    parsed.text = body;
    parsed.spans.append(MessageTextSpan{0, body.size()});
    return parsed;
  }
  // The shown text is never longer than the body: markers and escapes only drop.
  parsed.spans.reserve(expectedSpans(body));
  SpanSink sink(parsed, body.size());
  for (const Segment& segment : splitCodeBlocks(body)) {
    if (segment.isCode) {
      MessageTextSpan& code = sink.add(segment.text, Style{});
      code.mono = true;
      code.code = true;
      if (segment.language) {
        code.language = parsed.codeLanguages.size();
        parsed.codeLanguages.append(*segment.language);
      }
    } else {
      parseInline(segment.text, Style{}, 0, sink, detectLinks);
    }
  }
  sink.finish();
  for (const MessageLink& link : parsed.links)
    if (link.kind == MessageLinkKind::url && !parsed.urls.contains(link.target)) parsed.urls << link.target;
  return parsed;
}

QString stripMessageMarkup(const QString& body) { return parseMessageText(body, false).plainText(); }

QString messagePreviewLine(const QString& body) { return stripMessageMarkup(body).simplified(); }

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
  clean.removeIf(isBidiControl);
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
  // A name that another client wrote is shown without its controls.
  QString name = text.mid(2, end - 2);
  name.removeIf(isBidiControl);
  name = Util::trimUnicode(name);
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
