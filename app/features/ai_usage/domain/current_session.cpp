/*
 * Turns a fetched usage window into a session state and measures the time to its reset against the
 * app clock.
 */
#include "features/ai_usage/domain/current_session.h"

#include "core/runtime/clock.h"

CurrentSession CurrentSession::from(const std::optional<AiUsageWindow>& window) {
  if (!window) return CurrentSession{};
  CurrentSession s;
  s.known = true;
  s.active = window->requests > 0;
  if (s.active) s.resetsAt = resetInstantOf(*window);
  // The session's own reset replaces the one windowAllowanceOf sets, so an idle window shows no
  // countdown.
  s.allowance = allowanceOf(*window, s.resetsAt);
  return s;
}

UsageAllowance CurrentSession::allowanceOf(const AiUsageWindow& window, const std::optional<QDateTime>& resetsAt) {
  UsageAllowance a = windowAllowanceOf(window);
  a.resetsAt = resetsAt;
  return a;
}

std::optional<qint64> CurrentSession::timeToResetSeconds() const {
  if (!resetsAt) return std::nullopt;
  const qint64 ms = Clock::instance().nowUtc().msecsTo(*resetsAt);
  // Whole seconds, rounded down: 999 ms left gives 0 although hasReset is still false.
  return ms <= 0 ? 0 : ms / 1000;
}

bool CurrentSession::hasReset() const {
  return resetsAt && Clock::instance().nowUtc().msecsTo(*resetsAt) <= 0;
}
