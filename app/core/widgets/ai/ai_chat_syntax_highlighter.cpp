/*
 * Cuts code into coloured runs with a hand-written scanner and paints them onto a text document.
 * Qt asks for colours one block at a time, but a comment or string may cross blocks, so the whole
 * text is scanned once per document revision and the resulting runs are kept by absolute position.
 * Each block then picks the runs that overlap it and clips them to its own range.
 */
#include "core/widgets/ai/ai_chat_syntax_highlighter.h"

#include <QSet>

#include <algorithm>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// Built on the first call and shared from then on. The lookup is case-sensitive: "select" is in
// the set, "SELECT" is not.
const QSet<QString>& codeKeywords() {
  static const QSet<QString> words = [] {
    QSet<QString> out;
    for (const char* w :
         {"abstract", "as",      "async",     "await",   "break",   "case",      "catch",     "class",  "const",
          "continue", "def",     "default",   "do",      "else",    "enum",      "export",    "extends", "false",
          "final",    "finally", "for",       "from",    "func",    "function",  "if",        "implements",
          "import",   "in",      "interface", "is",      "let",     "match",     "mut",       "new",    "null",
          "None",     "True",    "False",     "or",      "and",     "not",       "package",   "private", "protected",
          "public",   "return",  "static",    "struct",  "super",   "switch",    "this",      "throw",  "true",
          "try",      "type",    "typeof",    "var",     "void",    "while",     "with",      "yield",  "fn",
          "impl",     "pub",     "use",       "where",   "select",  "insert",    "update",    "delete", "join",
          "echo",     "elif",    "lambda",    "nil",     "begin",   "end",       "module",    "namespace",
          "override"})
      out.insert(QString::fromLatin1(w));
    return out;
  }();
  return words;
}

// ASCII only: other letters fall through to the plain branch of the scanner, where they join the
// plain run around them.
bool codeIdentStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$'; }
bool codeIdentPart(char16_t c) { return codeIdentStart(c) || (c >= u'0' && c <= u'9'); }
bool isCodeDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Loose on purpose of being one test per character: "0xFF" is one number, "10px" is the number 10
// and then the word px, and "1e-5" gives 1e, a minus sign and 5.
bool codeNumberPart(char16_t c) { return isCodeDigit(c) || c == u'.' || c == u'x' || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isCodePunctuation(char16_t c) {
  switch (c) {
    case u'{': case u'}': case u'(': case u')': case u'[': case u']': case u';': case u',': case u'.': case u':':
    case u'=': case u'+': case u'-': case u'*': case u'/': case u'%': case u'<': case u'>': case u'!': case u'&':
    case u'|':
      return true;
    default:
      return false;
  }
}

}  // namespace

QColor AiChatSyntaxHighlighter::colorOf(AiCodeTokenClass kind, const HalvixColors& c) {
  switch (kind) {
    case AiCodeTokenClass::plain: return c.text;
    case AiCodeTokenClass::keyword: return c.primary;
    case AiCodeTokenClass::string: return c.success;
    case AiCodeTokenClass::comment:
    case AiCodeTokenClass::punctuation: return c.textMuted;
    case AiCodeTokenClass::number: return c.secondary;
  }
  // Reached only by a value outside the enumerators; each of them returns in the switch.
  return c.text;
}

// For example "let x = 42;" gives the keyword let, plain " x ", punctuation "=", a plain blank,
// the number 42 and punctuation ";". The order of the branches matters: comment starts are tested
// before punctuation, or "//" would come out as two slashes.
QList<AiCodeSpan> AiChatSyntaxHighlighter::spans(const QString& code, const HalvixColors& colors) {
  QList<AiCodeSpan> out;
  const qsizetype n = code.size();
  const char16_t* s = reinterpret_cast<const char16_t*>(code.constData());
  qsizetype plainStart = -1;  // the plain buffer is code[plainStart, i) while it is not empty
  const auto flushPlain = [&](qsizetype upTo) {
    if (plainStart < 0) return;
    out.append(AiCodeSpan{code.sliced(plainStart, upTo - plainStart), AiCodeTokenClass::plain, colors.text});
    plainStart = -1;
  };
  const auto add = [&](qsizetype from, qsizetype to, AiCodeTokenClass kind) {
    // Pending plain text lies before the new run, so it has to go out first to keep the runs in
    // text order.
    flushPlain(from);
    out.append(AiCodeSpan{code.sliced(from, to - from), kind, colorOf(kind, colors)});
  };
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = s[i];
    const bool two = i + 1 < n;
    const char16_t d = two ? s[i + 1] : 0;
    if ((two && ((c == u'/' && d == u'/') || (c == u'-' && d == u'-'))) || c == u'#') {
      // The line feed itself stays outside the comment and goes to the plain run that follows.
      qsizetype e = code.indexOf(u'\n', i);
      if (e < 0) e = n;
      add(i, e, AiCodeTokenClass::comment);
      i = e;
    } else if (two && c == u'/' && d == u'*') {
      const qsizetype close = code.indexOf(QStringView(u"*/"), i + 2);
      const qsizetype e = close < 0 ? n : close + 2;
      add(i, e, AiCodeTokenClass::comment);
      i = e;
    } else if (c == u'"' || c == u'\'' || c == u'`') {
      qsizetype j = i + 1;
      while (j < n) {
        if (s[j] == u'\\') {
          // Steps over the escaped character too, so an escaped quote does not end the string. A
          // backslash as the last character takes j one past n, which the clamp after the loop
          // puts right.
          j += 2;
          continue;
        }
        if (s[j] == c) {
          ++j;
          break;
        }
        ++j;
      }
      if (j > n) j = n;
      add(i, j, AiCodeTokenClass::string);
      i = j;
    } else if (codeIdentStart(c)) {
      qsizetype j = i + 1;
      while (j < n && codeIdentPart(s[j])) ++j;
      if (codeKeywords().contains(QStringView(s + i, j - i).toString())) {
        add(i, j, AiCodeTokenClass::keyword);
      } else if (plainStart < 0) {
        // A word that is no keyword only opens or extends the plain run; nothing is emitted until
        // a coloured run or the end of the code.
        plainStart = i;
      }
      i = j;
    } else if (isCodeDigit(c)) {
      qsizetype j = i + 1;
      while (j < n && codeNumberPart(s[j])) ++j;
      add(i, j, AiCodeTokenClass::number);
      i = j;
    } else if (isCodePunctuation(c)) {
      add(i, i + 1, AiCodeTokenClass::punctuation);
      ++i;
    } else {
      if (plainStart < 0) plainStart = i;
      ++i;
    }
  }
  flushPlain(n);
  return out;
}

// The colours are copied, so a new theme needs a new highlighter; AiCodeBlock::restyle makes one.
AiChatSyntaxHighlighter::AiChatSyntaxHighlighter(QTextDocument* document, const HalvixColors& colors)
    : QSyntaxHighlighter(document), m_colors(colors) {}

void AiChatSyntaxHighlighter::ensureRuns() {
  QTextDocument* doc = document();
  // Blocks of one revision share the scan; without this test each block would scan the whole
  // document again.
  if (!doc || doc->revision() == m_revision) return;
  m_revision = doc->revision();
  m_runs.clear();
  int at = 0;
  for (const AiCodeSpan& span : spans(doc->toPlainText(), m_colors)) {
    const int length = static_cast<int>(span.text.size());
    // Plain spans need no format of their own, but their length still moves the position, or later
    // runs would land too early.
    if (span.kind != AiCodeTokenClass::plain) m_runs.append(Run{at, length, span.color});
    at += length;
  }
}

void AiChatSyntaxHighlighter::highlightBlock(const QString& text) {
  ensureRuns();
  const int from = currentBlock().position();
  const int to = from + static_cast<int>(text.size());
  // The runs are in order: find the first that ends inside this block.
  auto it = std::lower_bound(m_runs.cbegin(), m_runs.cend(), from,
                             [](const Run& r, int pos) { return r.start + r.length <= pos; });
  for (; it != m_runs.cend() && it->start < to; ++it) {
    // A run may begin before this block or end after it. With a block at 10 to 20 and a run at 5
    // of length 8, the part painted is 10 to 13, which is offset 0 and length 3 in the block.
    const int start = std::max(it->start, from);
    const int end = std::min(it->start + it->length, to);
    // An empty line inside a long comment has from equal to to, so nothing is left to paint.
    if (end <= start) continue;
    QTextCharFormat format;
    format.setForeground(it->color);
    setFormat(start - from, end - start, format);
  }
}
