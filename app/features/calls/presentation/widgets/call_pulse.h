#pragma once

// The ring pulse of the call surfaces: a value that goes from 0 to 1 and
// back again, each way in 1,100 ms (or the period it is given), on the app
// clock while it runs. With motion reduced it rests at 0.

#include "core/runtime/clock.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class CallPulse : public QObject {
  Q_OBJECT
public:
  static constexpr Millis period{1100};
  // 8 steps a second: the faint ring's opacity moves by about 0.05 a step,
  // which shows no steps, and a ringing call costs little CPU.
  static constexpr Millis tick{125};

  explicit CallPulse(QObject* parent = nullptr);
  CallPulse(Millis period, QObject* parent);
  // While a call rings. The value moves from then on, but it is told (and
  // so painted) only while one of its viewers is shown.
  void setRunning(bool running);
  bool isRunning() const { return m_running; }
  // A widget that shows the pulse; it stops counting when it is destroyed.
  void addViewer(QWidget* viewer);
  // Whether the pulse is being told now.
  bool isTicking() const { return m_timer.isActive(); }
  qreal value() const;

Q_SIGNALS:
  void changed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void follow();

  Millis m_period = period;
  bool m_running = false;
  QList<QPointer<QWidget>> m_viewers;
  ClockTimer m_timer;
  qint64 m_startedAtMs = 0;
};

// The entrance of a surface: 0 to 1 over `duration` with an ease-out
// cubic curve, on the app clock; at once with motion reduced.
class CallEntrance : public QObject {
  Q_OBJECT
public:
  static constexpr Millis frame{16};

  explicit CallEntrance(Millis duration, QObject* parent = nullptr);
  void start();
  qreal value() const { return m_value; }
  bool isRunning() const { return m_timer.isActive(); }

Q_SIGNALS:
  void changed();

private:
  Millis m_duration;
  ClockTimer m_timer;
  qint64 m_startedAtMs = 0;
  qreal m_value = 1;
};
