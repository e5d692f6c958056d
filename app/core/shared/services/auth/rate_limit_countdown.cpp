#include "core/shared/services/auth/rate_limit_countdown.h"

RateLimitCountdown::RateLimitCountdown(QObject* context, Tick onTick)
    : m_context(context), m_onTick(std::move(onTick)) {}

void RateLimitCountdown::start(int seconds) {
  m_timer.cancel();
  m_remaining = seconds < 0 ? 0 : seconds;
  if (m_onTick) m_onTick(m_remaining);
  if (m_remaining == 0) return;
  m_timer = Clock::instance().startTimer(Millis(1000), true, m_context, [this] { tick(); });
}

void RateLimitCountdown::cancel() { m_timer.cancel(); }

void RateLimitCountdown::tick() {
  if (m_remaining > 1) {
    --m_remaining;
  } else {
    m_remaining = 0;
    m_timer.cancel();
  }
  if (m_onTick) m_onTick(m_remaining);
}
