#pragma once

#include "core/runtime/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QWidget;

// Pull to refresh with a wheel or a touchpad: upward scrolling over `area`
// while every scroll area under the pointer is at its top adds up, and
// `distance` of it (two notches of a wheel), with pauses no longer than
// `pause` between the steps, runs `onPull` once the event loop turns. It
// listens only while `area` is shown, and belongs to it.
class WheelPull final : public QObject {
public:
  static constexpr int distance = 240;
  static constexpr Millis pause{600};

  WheelPull(QWidget* area, std::function<void()> onPull);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void step(QWidget* target, QEvent* event);

  QWidget* m_area = nullptr;
  std::function<void()> m_onPull;
  int m_pulled = 0;
  bool m_pullQueued = false;
  qint64 m_lastPullMs = 0;
  const QEvent* m_lastWheel = nullptr;
  QPointer<QWidget> m_lastWheelTarget;
  ulong m_lastWheelStamp = 0;
};
