#pragma once

// The call status at the end of every dashboard app bar while a call runs or
// an offer waits: a pulsing phone (or camera) that brings the call back.

#include "core/runtime/clock.h"

#include <QSize>
#include <QWidget>

class CallPulse;
class QMouseEvent;
class QPaintEvent;

class CallStatusAction final : public QWidget {
  Q_OBJECT
public:
  // 800 ms each way. The pulse is drawn in steps of 1/24: a frame repaints
  // only when the step changes, and each step's icon is drawn once.
  static constexpr Millis pulsePeriod{800};
  static constexpr int pulseSteps = 24;

  explicit CallStatusAction(QWidget* parent = nullptr);
  bool isShown() const { return m_visible; }
  bool showsVideo() const;
  qreal pulse() const { return qreal(m_step) / pulseSteps; }
  // Whether the pulse moves now: while shown on screen.
  bool pulses() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void recompute();
  bool m_visible = false;
  CallPulse* m_pulse = nullptr;
  int m_step = 0;
};
