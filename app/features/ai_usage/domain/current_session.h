#pragma once

// The managed AI plan's five-hour window as the user's current session: how
// much of its credits is used and when it resets.

#include "core/services/ai_platform/ai_platform_models.h"
#include "features/ai_usage/domain/usage_allowance.h"

#include <QDateTime>

#include <optional>

struct CurrentSession {
  bool known = false;
  bool active = false;
  UsageAllowance allowance = emptyAllowance();
  std::optional<QDateTime> resetsAt;  // only for an active session

  static CurrentSession from(const std::optional<AiUsageWindow>& window);
  static UsageAllowance allowanceOf(const AiUsageWindow& window, const std::optional<QDateTime>& resetsAt);
  static std::optional<QDateTime> resetInstantOf(const AiUsageWindow& window) { return windowResetInstantOf(window); }

  // Seconds left (0 once passed); none without a reset time.
  std::optional<qint64> timeToResetSeconds() const;
  bool hasReset() const;

private:
  static UsageAllowance emptyAllowance() {
    UsageAllowance a;
    a.key = QStringLiteral("5h");
    return a;
  }
};
