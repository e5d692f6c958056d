#pragma once

// How much of one allowance is used, what its cap is and when it starts
// again: the user's token limits, a plan's monthly credits and the managed
// AI's windows all reach the meters as one of these.

#include "core/services/ai_platform/ai_platform_models.h"
#include "features/ai_usage/data/ai_usage_api.h"
#include "features/ai_usage/domain/usage_buckets.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

enum class UsageMeterState { normal, warning, over, unlimited, unknown };

struct UsageAllowance {
  static constexpr double warnAt = 0.8;

  QString key;
  qint64 used = 0;                 // never below 0
  std::optional<qint64> limit;     // none: no cap known
  bool unlimited = false;
  std::optional<QDateTime> resetsAt;  // UTC

  // "hour5", "week" and "month", each only with a cap above 0.
  static QList<UsageAllowance> forTokenLimit(const AiTokenLimit& limit, qint64 fiveHourUsed, qint64 weekUsed,
                                             qint64 monthUsed);
  // A total below 0 is unlimited; resets on the first of next month (UTC).
  static UsageAllowance creditsAllowance(qint64 monthlyTotal, qint64 used);
  // Month: the first of the next UTC month; week: next Monday 00:00 UTC; five hours: none.
  static std::optional<QDateTime> resetForWindow(UsageWindow window, const QDateTime& at);

  double fraction() const;
  qint64 percent() const;
  double barFraction() const;
  std::optional<qint64> remaining() const;
  qint64 overBy() const;
  bool isZeroAllowance() const { return !unlimited && limit && *limit < 1; }
  // Seconds left until `resetsAt` from `now` (never negative); none without one.
  std::optional<qint64> timeToResetSeconds(const QDateTime& now) const;
  std::optional<qint64> timeToResetSeconds() const;
  UsageMeterState stateAt(double warnThreshold = warnAt) const;
};

// The allowance of one managed-AI window; reset at fetch time plus the
// seconds left when those are known, else the window's end.
UsageAllowance windowAllowanceOf(const AiUsageWindow& window);
std::optional<QDateTime> windowResetInstantOf(const AiUsageWindow& window);
// The plan's monthly allowance of a balance.
UsageAllowance planAllowanceOf(const AiPlatformCredits& credits, const std::optional<QDateTime>& resetsAt);

class AppLocalizations;
// One line that splits the spendable credits between this month's allowance
// and bought ones, numbers written by `format`.
QString creditsBreakdownText(const AppLocalizations& t, const AiPlatformCredits& credits, qint64 allowanceLeft,
                             const std::function<QString(qint64)>& format);
