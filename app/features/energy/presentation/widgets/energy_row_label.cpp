/*
 * Keeps the whole text in m_full and shows as much of it as the width allows, cutting it again on
 * each resize; energyNoteLabel() makes the plain labels that are not cut.
 */
#include "features/energy/presentation/widgets/energy_row_label.h"

#include "core/design_system/halvix_paint.h"

#include <QResizeEvent>

EnergyRowLabel::EnergyRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : HalvixTextLabel(parent), m_full(text) {
  setTextFormat(Qt::PlainText);
  HalvixPaint::styleLabel(this, font, color);
  // Ignored stops a long name from widening its row; the layout decides the width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(text);
  HalvixTextLabel::setText(text);
}

QSize EnergyRowLabel::minimumSizeHint() const { return {20, HalvixTextLabel::minimumSizeHint().height()}; }

void EnergyRowLabel::resizeEvent(QResizeEvent* event) {
  HalvixTextLabel::resizeEvent(event);
  elide();
}

// Cuts from m_full, not from the text shown, so a label that grows gets its letters back.
void EnergyRowLabel::elide() { HalvixTextLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }

QLabel* energyNoteLabel(const QString& text, const QString& objectName, const QColor& color, QWidget* parent,
                        int weight, qreal pixelSize) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, pixelSize), color);
  return label;
}
