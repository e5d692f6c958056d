/*
 * Turns a left click, Enter, Space or an assistive technology's activation into one call of the
 * action in m_onActivate, and arrow keys into focus moves through HalvixFocus. The setters keep
 * the state that accessibleState() copies out for screen readers, and a real change to checked,
 * selected or expanded is notified through HalvixAccessibility. A key that neither activates nor
 * moves the focus goes on to QWidget.
 */
#include "core/design_system/widgets/halvix_pressable.h"

#include "core/design_system/halvix_focus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

HalvixPressable::HalvixPressable(QAccessible::Role role, QWidget* parent) : QWidget(parent), m_role(role) {
  HalvixAccessibility::install();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

HalvixPressable::~HalvixPressable() = default;

void HalvixPressable::setName(const QString& name) {
  if (name == accessibleName()) return;
  setAccessibleName(name);
}

void HalvixPressable::setChecked(bool checked) {
  if (m_checked == checked) return;
  m_checked = checked;
  HalvixAccessibility::notifyStateChanged(this);
}

void HalvixPressable::setSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  HalvixAccessibility::notifyStateChanged(this);
}

void HalvixPressable::setExpandable(bool expandable, bool expanded) {
  if (m_expandable == expandable && m_expanded == expanded) return;
  m_expandable = expandable;
  m_expanded = expanded;
  HalvixAccessibility::notifyStateChanged(this);
}

// Does nothing while disabled or without an action, though the key or click that led here is
// already accepted.
void HalvixPressable::activate() {
  if (!isEnabled() || !m_onActivate) return;
  // The action may take this control down (a drawer that closes).
  auto action = m_onActivate;
  // Runs the local copy and touches no member afterwards, so the function object outlives a
  // control that its own action deletes.
  action();
}

HalvixAccessibleState HalvixPressable::accessibleState() const {
  HalvixAccessibleState s;
  s.role = m_role;
  s.name = accessibleName();
  s.description = accessibleDescription();
  s.checkable = m_checkable;
  s.checked = m_checked;
  s.selected = m_selected;
  s.expandable = m_expandable;
  s.expanded = m_expanded;
  return s;
}

void HalvixPressable::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      event->accept();
      activate();
      return;
    // A right-to-left layout mirrors the row, so Left steps +1 there and -1 otherwise.
    case Qt::Key_Left:
      if (m_arrows == Qt::Horizontal) step = rtl ? 1 : -1;
      break;
    case Qt::Key_Right:
      if (m_arrows == Qt::Horizontal) step = rtl ? -1 : 1;
      break;
    case Qt::Key_Up:
      if (m_arrows == Qt::Vertical) step = -1;
      break;
    case Qt::Key_Down:
      if (m_arrows == Qt::Vertical) step = 1;
      break;
    default:
      break;
  }
  if (step != 0 && HalvixFocus::moveAlong(this, step)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A release outside the widget does not activate, so a press can be abandoned by dragging off.
void HalvixPressable::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    activate();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}
