/*
 * Turns keystrokes and idle ticks into typing signals; stop() is the single way back to not
 * typing, and it clears both stored times.
 */
#include "features/messages/data/typing_throttle.h"

TypingThrottle::Signal TypingThrottle::onTextChanged(bool hasText, const QDateTime& now) {
  if (!hasText) return stop();
  m_lastKeystrokeAt = now;
  // Counts from the last signal sent, not from the last keystroke: sent at 0 ms, a key at 1999 ms
  // is silent and one at 2000 ms sends again.
  if (m_typing && m_lastSentAt && m_lastSentAt->msecsTo(now) < resendInterval.count()) return std::nullopt;
  m_typing = true;
  m_lastSentAt = now;
  return true;
}

TypingThrottle::Signal TypingThrottle::onIdleTick(const QDateTime& now) {
  if (!m_typing) return std::nullopt;
  if (!m_lastKeystrokeAt || m_lastKeystrokeAt->msecsTo(now) >= idleTimeout.count()) return stop();
  return std::nullopt;
}

std::optional<QDateTime> TypingThrottle::idleDeadline() const {
  if (!m_typing || !m_lastKeystrokeAt) return std::nullopt;
  return m_lastKeystrokeAt->addMSecs(idleTimeout.count());
}

TypingThrottle::Signal TypingThrottle::stop() {
  if (!m_typing) return std::nullopt;
  m_typing = false;
  m_lastSentAt.reset();
  m_lastKeystrokeAt.reset();
  return false;
}
