#pragma once

// An AI answer laid out for painting in a bubble: its Markdown rendered as
// rich text (links shown, opened only on an explicit click on an http(s)
// address), in the reading direction of its own script.

#include "core/widgets/ai/ai_chat_markdown.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <memory>

class QPainter;
class QPointF;

class AiAnswerDocument {
public:
  AiAnswerDocument(const QString& markdown, const QFont& font);

  // The size the answer takes in lines at most `width` wide.
  QSizeF layOut(qreal width) const;
  // Paints the answer laid out last with its top left at `origin`.
  void paint(QPainter& painter, const QPointF& origin, const QColor& text, const QColor& link) const;
  // The link at `position` (relative to the answer's top left), or an empty address.
  QUrl linkAt(const QPointF& position) const;
  struct Link {
    QString text;
    QUrl url;
    QRectF rect;  // where its words begin, relative to the answer's top left, as laid out last
  };
  // The answer's links in reading order.
  QList<Link> links() const;
  bool rightToLeft() const { return m_rtl; }

private:
  std::unique_ptr<QTextDocument> m_document;
  mutable qreal m_width = -1;
  bool m_rtl = false;
};
