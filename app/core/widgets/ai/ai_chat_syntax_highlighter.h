#pragma once

// A light colouring of code that does not depend on the language: comments
// (//, --, # to the end of the line; /* … */), strings in double quotes,
// single quotes or backticks, the same eighty keywords everywhere, numbers
// and punctuation, in one left-to-right pass without regular expressions.
// Plain characters are gathered so that ordinary text becomes one run.

#include "core/design_system/halvix_tokens.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>

enum class AiCodeTokenClass { plain, keyword, string, comment, number, punctuation };

struct AiCodeSpan {
  QString text;
  AiCodeTokenClass kind = AiCodeTokenClass::plain;
  QColor color;
};

class AiChatSyntaxHighlighter final : public QSyntaxHighlighter {
public:
  // The runs of `code` in order; their texts joined give `code` back.
  static QList<AiCodeSpan> spans(const QString& code, const HalvixColors& colors);
  static QColor colorOf(AiCodeTokenClass kind, const HalvixColors& colors);

  // Colours `document` as a whole: a comment or string that crosses lines
  // keeps its colour on each of them.
  AiChatSyntaxHighlighter(QTextDocument* document, const HalvixColors& colors);

protected:
  void highlightBlock(const QString& text) override;

private:
  struct Run {
    int start;
    int length;
    QColor color;
  };
  void ensureRuns();

  HalvixColors m_colors;
  QList<Run> m_runs;
  int m_revision = -1;
};
