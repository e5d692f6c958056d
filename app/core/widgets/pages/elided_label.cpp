#include "core/widgets/pages/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMargins>
#include <QResizeEvent>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  m_full = text;
  setToolTip(text);
  elide();
  updateGeometry();
}

int ElidedLabel::chrome() const {
  const QMargins m = contentsMargins();
  return m.left() + m.right() + 2 * margin();
}

QSize ElidedLabel::sizeHint() const {
  // Measured on the whole text, not on what the last width left of it.
  const QSize shown = QLabel::sizeHint();
  return {fontMetrics().horizontalAdvance(m_full) + chrome() + 1, shown.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QSize shown = QLabel::minimumSizeHint();
  const int least = m_full.isEmpty() ? 0 : fontMetrics().horizontalAdvance(QChar(0x2026));
  return {least + chrome(), shown.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A style sheet sets the weight and size after the label was made.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    elide();
    updateGeometry();
  }
}

void ElidedLabel::elide() {
  const int room = contentsRect().width() - 2 * margin();
  const QString shown = room <= 0 || fontMetrics().horizontalAdvance(m_full) <= room
                            ? m_full
                            : fontMetrics().elidedText(m_full, Qt::ElideRight, room);
  if (text() != shown) QLabel::setText(shown);
}
