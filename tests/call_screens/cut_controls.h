#pragma once

// The buttons of a bar of call controls that the user cannot see whole: a
// button shown but reaching outside the window or outside any of the
// widgets it sits in (which clip it).

#include <QAbstractButton>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

inline QStringList cutControls(QWidget* bar, QWidget* window) {
  QStringList out;
  if (!bar || !window) return {QStringLiteral("no bar")};
  QList<QAbstractButton*> buttons = bar->findChildren<QAbstractButton*>();
  if (auto* self = qobject_cast<QAbstractButton*>(bar)) buttons.prepend(self);
  for (QAbstractButton* b : buttons) {
    if (!b->isVisibleTo(window)) continue;
    const QRect own(b->mapTo(window, QPoint(0, 0)), b->size());
    bool whole = window->rect().contains(own);
    for (QWidget* up = b->parentWidget(); whole && up && up != window; up = up->parentWidget())
      whole = QRect(up->mapTo(window, QPoint(0, 0)), up->size()).contains(own);
    if (!whole) out << b->objectName();
  }
  return out;
}
