#include "features/cameras/presentation/camera_connect_watchdog.h"

#include <utility>

void CameraConnectWatchdog::arm(std::function<bool()> stillPending, std::function<void()> onFire) {
  m_timer.cancel();
  m_timer = Clock::instance().startTimer(
      m_timeout, false, &m_context, [this, stillPending = std::move(stillPending), onFire = std::move(onFire)] {
        // Forgotten first, so a cancel from the fire action does nothing.
        ClockTimer spent = std::move(m_timer);
        (void)spent;
        if (stillPending && stillPending() && onFire) onFire();
      });
}
