#pragma once

// An AI answer written in Markdown, laid out in a text document: prose as
// Markdown without raw HTML, fenced blocks as code on a tinted background.
// Links never open by themselves: the target is shown on hover, and only
// an explicit click on an http(s) address hands it to the URL launcher.

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>

class QPainter;
class QPointF;
class QRectF;
class QTextDocument;

struct AiChatMarkdownStyle {
  QFont font;
  QColor text;
  QColor link;
  QColor codeBackground;
};

class AiChatMarkdown {
public:
  // Replaces the document's contents with the rendered answer.
  static void render(QTextDocument& document, const QString& markdown, const AiChatMarkdownStyle& style);
  // Draws the document in the style's colours, inside `clip` (document coordinates).
  static void paint(QPainter& painter, const QTextDocument& document, const QRectF& clip,
                    const AiChatMarkdownStyle& style);
  // The link under `position` (document coordinates), or an empty address.
  static QUrl linkAt(const QTextDocument& document, const QPointF& position);
  // Web addresses with a host, and nothing else.
  static bool isOpenable(const QUrl& url);
  // After a click: true when the launcher took an openable address.
  static bool open(const QUrl& url);
};
