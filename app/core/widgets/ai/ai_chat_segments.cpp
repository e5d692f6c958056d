/*
 * Splits a reply into prose and code segments in one pass over its lines. Lines gather in one of
 * two lists, chosen by whether a fence is open, and a fence line flushes the list gathered so far,
 * so the segments come out in reading order.
 */
#include "core/widgets/ai/ai_chat_segments.h"

#include <QStringList>
#include <QStringView>

namespace {

// Unicode white space as the reply's line rules count it, the byte-order mark included.
bool isSegmentSpace(QChar c) {
  // Carriage return (0x0D) counts as blank, so a fence line ending in CR LF still gives a language
  // name without the CR.
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000 || u == 0xFEFF;
}

QStringView trimSegmentSpace(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && isSegmentSpace(s[b])) ++b;
  while (e > b && isSegmentSpace(s[e - 1])) --e;
  return s.sliced(b, e - b);
}

}  // namespace

QList<AiChatSegment> parseChatSegments(const QString& text) {
  QList<AiChatSegment> out;
  QStringList prose;
  QStringList code;
  bool inCode = false;
  QString language;
  const auto flushText = [&] {
    // Two fenced blocks with no line between them get no prose segment in the middle; flushCode
    // has no such test, so an empty block still gives a segment.
    if (prose.isEmpty()) return;
    out.append(AiChatSegment{false, prose.join(u'\n'), QString()});
    prose.clear();
  };
  const auto flushCode = [&] {
    out.append(AiChatSegment{true, code.join(u'\n'), language});
    code.clear();
  };
  const QStringView all(text);
  qsizetype start = 0;
  while (true) {
    // The last line has no line feed after it and gives -1 here. An empty text is one empty line,
    // hence one prose segment with empty text.
    const qsizetype end = all.indexOf(u'\n', start);
    const QStringView line = all.sliced(start, (end < 0 ? all.size() : end) - start);
    qsizetype lead = 0;
    while (lead < line.size() && isSegmentSpace(line[lead])) ++lead;
    const QStringView probe = line.sliced(lead);
    if (!probe.startsWith(u"```")) {
      (inCode ? code : prose).append(line.toString());
    } else if (!inCode) {
      flushText();
      language = trimSegmentSpace(probe.sliced(3)).toString();
      inCode = true;
    } else {
      flushCode();
      language.clear();
      inCode = false;
    }
    if (end < 0) break;
    start = end + 1;
  }
  if (inCode) flushCode();
  else flushText();
  return out;
}
