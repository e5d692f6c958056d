#pragma once

// The text cursor stops blinking after a while without input, as desktops
// have it (GNOME's cursor-blink-timeout): a field left with the keyboard
// then costs no repaints, and the program sleeps. A key, a click or a
// change of focus wakes the blink again. Kept by the process, on the UI
// thread; its time is the application clock's.

#include "core/runtime/clock.h"

#include <QObject>

class HalvixCursorRest : public QObject {
  Q_OBJECT
public:
  static constexpr Millis restAfter{10000};

  // Watches the application's input from now on (once per process).
  static void install();

  HalvixCursorRest();
  ~HalvixCursorRest() override;

  // Whether the cursor is resting now (steady, not blinking).
  bool resting() const { return m_resting; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void wake();
  void rest();

  ClockTimer m_timer;
  int m_flashTime = 0;  // the blink of the platform, while awake
  bool m_resting = false;
};
