#include "features/energy/presentation/widgets/energy_row_label.h"

#include "core/design_system/halvix_paint.h"

#include <QResizeEvent>

EnergyRowLabel::EnergyRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent), m_full(text) {
  setTextFormat(Qt::PlainText);
  HalvixPaint::styleLabel(this, font, color);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(text);
  QLabel::setText(text);
}

QSize EnergyRowLabel::minimumSizeHint() const { return {20, QLabel::minimumSizeHint().height()}; }

void EnergyRowLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void EnergyRowLabel::elide() { QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }
