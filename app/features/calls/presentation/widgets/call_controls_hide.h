#pragma once

// The call controls that go by themselves: shown, they hide a while after
// the last touch, when the call lets them (in call, not while a sheet is
// open); a touch or a key brings them back and starts the count again.
// While something holds them (the keyboard is on one of them) the count runs
// out without hiding them and starts over. The screen draws them; this keeps
// whether they show and the count.

#include "core/runtime/clock.h"

#include <functional>

class QObject;

class CallControlsHide {
public:
  // `mayHide` is asked when the time is up, then `held`; `shown` runs
  // whenever the controls are set to show or to hide, with whether they show.
  CallControlsHide(Millis after, QObject* context, std::function<bool()> mayHide, std::function<void(bool)> shown,
                   std::function<bool()> held = {});
  CallControlsHide(const CallControlsHide&) = delete;
  CallControlsHide& operator=(const CallControlsHide&) = delete;

  bool visible() const { return m_visible; }
  bool counting() const { return m_timer.isActive(); }
  // The count from now on.
  void schedule();
  // No count: they stay as they are (a sheet is open, the screen goes).
  void cancel() { m_timer.cancel(); }
  void setVisible(bool visible);
  // Shown to hidden and back; shown, the count starts.
  void toggle();
  // Shown, and the count starts again.
  void reveal();

private:
  Millis m_after;
  QObject* m_context;
  std::function<bool()> m_mayHide;
  std::function<void(bool)> m_shown;
  std::function<bool()> m_held;
  bool m_visible = true;
  ClockTimer m_timer;
};
