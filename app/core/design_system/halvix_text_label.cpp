#include "core/design_system/halvix_text_label.h"

#include <QEvent>

HalvixTextLabel::HalvixTextLabel(QWidget* parent) : HalvixTextLabel(QString(), parent) {}

HalvixTextLabel::HalvixTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  alignToStart();
}

void HalvixTextLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) alignToStart();
  QLabel::changeEvent(event);
}

void HalvixTextLabel::alignToStart() {
  // Absolute, because Qt would otherwise follow the text's own direction.
  const Qt::Alignment edge = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  setAlignment(Qt::AlignAbsolute | edge | Qt::AlignVCenter);
}
