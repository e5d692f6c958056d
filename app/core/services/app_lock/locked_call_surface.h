#pragma once

// The call surface laid over the lock screen or the cover while a call
// rings or is live (answer, decline, mute, hang up). The call screens
// install their builder; until then a plain panel names the call and that
// the app stays locked.

#include <QWidget>

#include <functional>

class LockedCallSurface {
public:
  using Builder = std::function<QWidget*(QWidget* parent)>;
  static QWidget* build(QWidget* parent);
  // Empty restores the plain panel.
  static void setBuilder(Builder builder);
};
