#pragma once

// For the start-up benchmark: leaves the process as soon as the window it
// filters has finished its first paint, ahead of any work queued meanwhile
// and without the teardown, which are no part of a start-to-first-frame
// figure.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdlib>

class ExitAfterFirstPaint final : public QObject {
public:
  using QObject::QObject;

  bool event(QEvent* event) override {
    if (event->type() == kLeave) std::_Exit(0);
    return QObject::event(event);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Posted events wait until the paint under way is done.
    if (event->type() == QEvent::Paint)
      QCoreApplication::postEvent(this, new QEvent(kLeave), Qt::HighEventPriority);
    return false;
  }

private:
  static constexpr QEvent::Type kLeave = QEvent::Type(QEvent::User + 1);
};
