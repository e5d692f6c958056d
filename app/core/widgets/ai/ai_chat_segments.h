#pragma once

// An AI reply cut into its prose and its fenced code: a line whose first
// non-blank characters are three backticks opens a code block (the rest of
// that line names its language) or closes the open one (whatever follows).
// A reply that ends inside a block still gives that block.

#include <QList>
#include <QString>

struct AiChatSegment {
  bool isCode = false;
  QString text;      // the lines joined with "\n"; for code, the lines between the fences unchanged
  QString language;  // code only: the trimmed text after the opening fence

  bool operator==(const AiChatSegment&) const = default;
};

QList<AiChatSegment> parseChatSegments(const QString& text);
