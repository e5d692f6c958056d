#pragma once

// What a reader says of an AI answer written in Markdown: its words in
// reading order, never its marks. Headings and paragraphs are lines, list
// items keep their bullet or number, a table gives its cells row by row,
// each code block comes under its language, unchanged, and a picture gives
// its description. Links are read as their words and listed apart, so that
// a reader can offer them as links.

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

struct AiAnswerLink {
  QString text;
  QUrl url;

  bool operator==(const AiAnswerLink&) const = default;
};

// One link of a laid-out block: a link cut into fragments of different
// styles is one run, its words trimmed (its address when it has none).
struct AiAnswerLinkRun {
  QString text;
  QUrl url;
  QTextFragment first;  // where its words begin
};

namespace AiAnswerReading {

QString plainText(const QString& markdown);
QList<AiAnswerLink> links(const QString& markdown);
QList<AiAnswerLinkRun> linkRuns(const QTextBlock& block);
// The answer's words on one line, for a list of chats.
QString preview(const QString& markdown);

}  // namespace AiAnswerReading
