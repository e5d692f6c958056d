#include "core/widgets/ai/ai_answer_document.h"

#include <QPainter>
#include <QRectF>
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
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
  m_document->setDefaultTextOption(option);
}

QSizeF AiAnswerDocument::layOut(qreal width) const {
  if (m_width != width) {
    m_document->setTextWidth(std::max<qreal>(1, width));
    // A short answer takes only the width its longest line needs.
    const qreal ideal = std::ceil(m_document->idealWidth());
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
