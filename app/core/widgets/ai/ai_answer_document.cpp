/*
 * Renders an answer's Markdown once into a QTextDocument, then measures, paints and searches that
 * document. layOut() sets the line width that paint(), linkAt() and links() rely on, so it must
 * run before them.
 */
#include "core/widgets/ai/ai_answer_document.h"

#include "core/widgets/ai/ai_answer_reading.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRectF>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

AiAnswerDocument::AiAnswerDocument(const QString& markdown, const QFont& font)
    : m_document(std::make_unique<QTextDocument>()), m_rtl(markdown.isRightToLeft()) {
  AiChatMarkdownStyle style;
  style.font = font;
  style.codeBackground = QColor(127, 127, 127, 40);
  AiChatMarkdown::render(*m_document, markdown, style);
  QTextOption option = m_document->defaultTextOption();
  // Lets a long address break inside a word instead of running out of the bubble.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
  m_document->setDefaultTextOption(option);
}

QSizeF AiAnswerDocument::layOut(qreal width) const {
  // Remembers the requested width, not the narrowed one, so asking again for the same width skips
  // the layout. The initial -1 forces the first one.
  if (m_width != width) {
    m_document->setTextWidth(std::max<qreal>(1, width));
    // A short answer takes only the width its longest line needs.
    const qreal ideal = std::ceil(m_document->idealWidth());
    // With width 400 and a longest line of 180.3, the text is set again at 181. Rounding up leaves
    // that line enough room to stay whole.
    if (ideal < width) m_document->setTextWidth(std::max<qreal>(1, ideal));
    m_width = width;
  }
  return {std::ceil(m_document->idealWidth()), std::ceil(m_document->size().height())};
}

void AiAnswerDocument::paint(QPainter& painter, const QPointF& origin, const QColor& text, const QColor& link) const {
  AiChatMarkdownStyle style;
  style.text = text;
  style.link = link;
  painter.save();
  painter.translate(origin);
  AiChatMarkdown::paint(painter, *m_document, QRectF(QPointF(0, 0), m_document->size()), style);
  painter.restore();
}

QUrl AiAnswerDocument::linkAt(const QPointF& position) const { return AiChatMarkdown::linkAt(*m_document, position); }

QList<AiAnswerDocument::Link> AiAnswerDocument::links() const {
  QList<Link> out;
  for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
    const QRectF box = m_document->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    for (const AiAnswerLinkRun& run : AiAnswerReading::linkRuns(block)) {
      QRectF rect;
      // Fragment positions count from the document's start, line lookups from the block's: 112 in
      // a block at 100 gives 12.
      const int at = run.first.position() - block.position();
      if (layout) {
        const QTextLine line = layout->lineForTextPosition(at);
        if (line.isValid()) {
          const qreal from = line.cursorToX(at);
          // A link that wraps is measured only up to the end of its first line.
          const qreal to = line.cursorToX(std::min(at + run.first.length(), line.textStart() + line.textLength()));
          // In right-to-left text x may fall as the position grows: from 200 to 140 gives left 140
          // and width 60.
          rect = QRectF(box.left() + std::min(from, to), box.top() + line.y(), std::max<qreal>(1, std::abs(to - from)),
                        line.height());
        }
      }
      out.append({run.text, run.url, rect});
    }
  }
  return out;
}
