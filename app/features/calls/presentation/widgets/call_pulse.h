#pragma once

// The ring pulse of the call surfaces: a value that goes from 0 to 1 and
// back again, each way in 1,100 ms, on the app clock while it runs. With
// motion reduced it rests at 0.

#include "core/runtime/clock.h"

#include <QObject>

class CallPulse : public QObject {
  Q_OBJECT
public:
  static constexpr Millis period{1100};
  static constexpr Millis tick{16};

  explicit CallPulse(QObject* parent = nullptr);
  // Runs only while something shows it.
  void setRunning(bool running);
  bool isRunning() const { return m_timer.isActive(); }
  qreal value() const;

Q_SIGNALS:
  void changed();

private:
  ClockTimer m_timer;
  qint64 m_startedAtMs = 0;
};

// The entrance of a surface: 0 to 1 over `duration` with an ease-out
// cubic curve, on the app clock; at once with motion reduced.
class CallEntrance : public QObject {
  Q_OBJECT
public:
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
