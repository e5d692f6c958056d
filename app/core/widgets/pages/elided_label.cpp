#include "core/widgets/pages/elided_label.h"

#include "core/design_system/halvix_text_label.h"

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

int ElidedLabel::fullWidth() const {
  // The process keeps each text's width in each font: a list's rows repeat
  // their names as it is built again, and the style changes on the way in.
  return qRound(HalvixLabelSize::advance(m_full, font()));
}

int ElidedLabel::shownHeight() const {
  if (const std::optional<QSize> box = HalvixLabelSize::of(*this)) return box->height();
  return QLabel::sizeHint().height();
}

QSize ElidedLabel::sizeHint() const {
  // Measured on the whole text, not on what the last width left of it.
  ensurePolished();
  return {fullWidth() + chrome() + 1, shownHeight()};
}

QSize ElidedLabel::minimumSizeHint() const {
  ensurePolished();
  const int least = m_full.isEmpty() ? 0 : qRound(HalvixLabelSize::advance(QString(QChar(0x2026)), font()));
  return {least + chrome(), shownHeight()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide(true);
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A style sheet sets the weight and size after the label was made.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    elide();
    updateGeometry();
  }
}

void ElidedLabel::elide(bool resized) {
  // Until the label has its width (its first resize is still to come, as it
  // is shown or painted), it shows the whole text: cut to a new widget's
  // width, it would be measured again for nothing.
  const bool laidOut = resized || !testAttribute(Qt::WA_PendingResizeEvent);
  const int room = contentsRect().width() - 2 * margin();
  const QString shown = !laidOut || room <= 0 || fullWidth() <= room
                            ? m_full
                            : fontMetrics().elidedText(m_full, Qt::ElideRight, room);
  if (text() != shown) QLabel::setText(shown);
}
