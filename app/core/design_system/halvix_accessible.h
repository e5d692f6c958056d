#pragma once

// What a custom-painted control tells assistive technology: its role, name,
// state and default action, read live from the control. A control inherits
// HalvixAccessibleControl next to QWidget (and declares Q_OBJECT, so Qt asks
// for it by its own class name before the generic widget one).

#include <QAccessible>
#include <QColor>
#include <QString>

class QPainter;
class QPainterPath;
class QWidget;

struct HalvixAccessibleState {
  QAccessible::Role role = QAccessible::Button;
  QString name;
  QString description;
  bool checkable = false;
  bool checked = false;
  bool pressed = false;
  bool busy = false;
};

class HalvixAccessibleControl {
public:
  virtual ~HalvixAccessibleControl();
  virtual HalvixAccessibleState accessibleState() const = 0;
  // The default action (press or toggle): what a click, Space or Enter does.
  virtual void accessibleActivate() = 0;
};

namespace HalvixAccessibility {
// Installs the interface factory; once per process, from any control.
void install();
// Tells assistive technology that the state of `control` changed.
void notifyStateChanged(QWidget* control);

// The keyboard focus ring every design draws on a focused control: a 2-pixel
// line along `shape`, which the control gives 1 pixel inside its bounds (a
// widget cannot paint outside them).
void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color);
}  // namespace HalvixAccessibility
