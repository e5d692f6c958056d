/*
 * Builds a wrapping label that overrides the inherited font's size and weight and the palette's
 * text colour.
 */
#include "core/design_system/widgets/halvix_text_label.h"

#include "core/design_system/halvix_text_label.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

QLabel* hvTextLabel(const QString& text, const QColor& color, qreal points, bool bold, QWidget* parent) {
  auto* label = new HalvixPlainLabel(text, parent);
  // Markup in the text appears literally instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  label->setFont(f);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}
