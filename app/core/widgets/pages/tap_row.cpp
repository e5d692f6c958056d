#include "core/widgets/pages/tap_row.h"

#include "core/design_system/halvix_accessible.h"

#include <QMouseEvent>

#include <utility>

TapRow::TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
  setAttribute(Qt::WA_StyledBackground, true);
  if (m_onTap) {
    setCursor(Qt::PointingHandCursor);
    // The keyboard and a reader press it too: named by the texts it shows.
    HalvixAccessibility::pressedByClick(this);
  }
}

void TapRow::mousePressEvent(QMouseEvent* event) { event->setAccepted(static_cast<bool>(m_onTap)); }

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_onTap && rect().contains(event->position().toPoint())) m_onTap();
}
