#include "core/shared/navigation/keyboard_dismisser.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

KeyboardDismisser::KeyboardDismisser(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
  setObjectName(QStringLiteral("keyboard-dismisser"));
  if (m_child) m_child->setParent(this);
  qApp->installEventFilter(this);
}

KeyboardDismisser::~KeyboardDismisser() {
  if (qApp) qApp->removeEventFilter(this);
}

void KeyboardDismisser::dismiss() {
  if (auto* focused = QApplication::focusWidget()) focused->clearFocus();
}

bool KeyboardDismisser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(watched);
  if (target != this && !isAncestorOf(target)) return false;
  // A press nobody takes travels up to the parents of what it hit: only its
  // first stop, the widget under the pointer, decides, or a press on a
  // control that takes the keyboard without taking presses would lose the
  // focus it was just given on the way up.
  const quint64 at = static_cast<QMouseEvent*>(event)->timestamp();
  const bool onItsWayUp = m_lastPressTarget && at == m_lastPressTime && target->isAncestorOf(m_lastPressTarget);
  m_lastPressTarget = target;
  m_lastPressTime = at;
  if (onItsWayUp) return false;
  // A press inside the focused field moves the caret; taking the focus away
  // there would end the edit under the user's hand.
  auto* focused = QApplication::focusWidget();
  if (!focused || focused == target || focused->isAncestorOf(target)) return false;
  dismiss();
  return false;
}

void KeyboardDismisser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_child) m_child->setGeometry(rect());
}
