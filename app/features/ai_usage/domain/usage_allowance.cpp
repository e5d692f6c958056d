/*
 * Builds UsageAllowance values from token limits, credit totals and managed-AI windows, then
 * derives what a meter shows from them. The builders clamp usage at 0 and tell apart a cap, no cap
 * known and unlimited; the readers rely on that distinction. fraction is the base for percent,
 * barFraction and stateAt, so a change there reaches all three.
 */
#include "features/ai_usage/domain/usage_allowance.h"

#include "core/runtime/clock.h"
#include "l10n/keys/ai.h"

#include <QDate>
#include <QTimeZone>

#include <cmath>

namespace {

QDateTime allowanceUtcMidnight(const QDate& d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); }

QDateTime firstOfNextMonth(const QDateTime& at) {
  const QDate d = at.toUTC().date();
  // Months are added to day 1, so a short month cannot clip the date; from December this gives 1
  // January of the next year.
  return allowanceUtcMidnight(QDate(d.year(), d.month(), 1).addMonths(1));
}

}  // namespace

QList<UsageAllowance> UsageAllowance::forTokenLimit(const AiTokenLimit& limit, qint64 fiveHourUsed, qint64 weekUsed,
                                                    qint64 monthUsed) {
  const QDateTime now = Clock::instance().nowUtc();
  QList<UsageAllowance> out;
  const auto add = [&](const char* key, const std::optional<qint64>& cap, qint64 used, std::optional<QDateTime> reset) {
    if (!cap || *cap <= 0) return;
    UsageAllowance a;
    a.key = QString::fromLatin1(key);
    a.used = used < 0 ? 0 : used;
    a.limit = cap;
    a.resetsAt = reset;
    out.append(a);
  };
  // No reset is given for the five-hour limit, in line with resetForWindow.
  add("hour5", limit.fiveHourTokenLimit, fiveHourUsed, std::nullopt);
  add("week", limit.weeklyTokenLimit, weekUsed, resetForWindow(UsageWindow::week, now));
  add("month", limit.monthlyTokenLimit, monthUsed, resetForWindow(UsageWindow::month, now));
  return out;
}

UsageAllowance UsageAllowance::creditsAllowance(qint64 monthlyTotal, qint64 used) {
  UsageAllowance a;
  a.key = QStringLiteral("credits");
  a.unlimited = monthlyTotal < 0;
  // A total of 0 remains a real cap of 0, which stateAt reports as over, while a negative total
  // leaves the limit unset.
  if (!a.unlimited) a.limit = monthlyTotal;
  a.used = used < 0 ? 0 : used;
  a.resetsAt = firstOfNextMonth(Clock::instance().nowUtc());
  return a;
}

std::optional<QDateTime> UsageAllowance::resetForWindow(UsageWindow window, const QDateTime& at) {
  switch (window) {
    case UsageWindow::month: return firstOfNextMonth(at);
    // At exactly Monday 00:00 this gives the Monday after, never the instant itself.
    case UsageWindow::week: return UsageBuckets::weekStart(at).addDays(7);
    case UsageWindow::fiveHour: return std::nullopt;
  }
  return std::nullopt;
}

// Not clamped at the top: 150 used of 100 gives 1.5. A cap of 0 counts as full, which also avoids
// dividing by zero; without a cap the result is 0.
double UsageAllowance::fraction() const {
  if (unlimited || !limit) return 0.0;
  if (*limit <= 0) return 1.0;
  return static_cast<double>(used) / static_cast<double>(*limit);
}

qint64 UsageAllowance::percent() const {
  const double p = std::round(fraction() * 100.0);  // halves away from zero
  // Only NaN differs from itself.
  if (!(p == p)) return 0;
  return UsageMath::saturatingInt(p);
}

double UsageAllowance::barFraction() const {
  const double f = fraction();
  if (!(f == f) || f < 0) return 0.0;
  // The bar stops at full, while percent goes on past 100.
  return f > 1.0 ? 1.0 : f;
}

std::optional<qint64> UsageAllowance::remaining() const {
  if (unlimited || !limit) return std::nullopt;
  const qint64 left = *limit - used;
  return left < 0 ? 0 : left;
}

qint64 UsageAllowance::overBy() const {
  if (unlimited || !limit) return 0;
  const qint64 over = used - *limit;
  return over < 0 ? 0 : over;
}

std::optional<qint64> UsageAllowance::timeToResetSeconds(const QDateTime& now) const {
  if (!resetsAt) return std::nullopt;
  const qint64 ms = now.msecsTo(*resetsAt);
  return ms <= 0 ? 0 : ms / 1000;
}

std::optional<qint64> UsageAllowance::timeToResetSeconds() const {
  return timeToResetSeconds(Clock::instance().nowUtc());
}

// Unlimited and unknown are settled first, because fraction returns 0 for both and they would pass
// as normal. The raw fraction is compared, not the rounded percent: 996 of 1000 reads 100 percent
// but is still a warning.
UsageMeterState UsageAllowance::stateAt(double warnThreshold) const {
  if (unlimited) return UsageMeterState::unlimited;
  if (!limit) return UsageMeterState::unknown;
  const double f = fraction();
  if (f >= 1.0) return UsageMeterState::over;
  if (f >= warnThreshold) return UsageMeterState::warning;
  return UsageMeterState::normal;
}

std::optional<QDateTime> windowResetInstantOf(const AiUsageWindow& window) {
  // A window fetched at 12:00:00 with 90 seconds left resets at 12:01:30, however late this is
  // called.
  if (window.secondsRemaining >= 1) return window.fetchedAt.toUTC().addSecs(window.secondsRemaining);
  return window.endUtc;
}

UsageAllowance windowAllowanceOf(const AiUsageWindow& window) {
  UsageAllowance a;
  a.key = window.window;
  a.used = window.credits < 0 ? 0 : window.credits;
  // An allowance of exactly 0 sets neither a limit nor unlimited, so stateAt reports unknown.
  if (window.allowanceCredits >= 1) a.limit = window.allowanceCredits;
  a.unlimited = window.allowanceCredits < 0;
  a.resetsAt = windowResetInstantOf(window);
  return a;
}

UsageAllowance planAllowanceOf(const AiPlatformCredits& credits, const std::optional<QDateTime>& resetsAt) {
  UsageAllowance a;
  a.key = QStringLiteral("plan");
  qint64 used = credits.allowanceUsed;
  if (credits.allowanceCredits > 0) {
    const qint64 byRemaining = credits.allowanceCredits - credits.allowanceRemaining;
    // The larger of the two usage figures wins: with 1000 credits, 300 remaining and 650 reported
    // used, the result is 700.
    if (byRemaining > used) used = byRemaining;
    a.limit = credits.allowanceCredits;
  }
  a.used = used < 0 ? 0 : used;
  a.unlimited = credits.allowanceCredits < 0;
  a.resetsAt = resetsAt;
  return a;
}

// Chooses the sentence by which of the two sources still holds at least one credit. An unlimited
// plan is answered first, since a split has no meaning there.
QString creditsBreakdownText(const AppLocalizations& t, const AiPlatformCredits& credits, qint64 allowanceLeft,
                             const std::function<QString(qint64)>& format) {
  if (credits.allowanceCredits < 0) return t.text(tx::aiCreditsUnlimitedNote);
  const qint64 left = allowanceLeft < 0 ? 0 : allowanceLeft;
  const qint64 bought = credits.purchasedCredits;
  if (left < 1 && bought < 1) return t.text(tx::aiCreditsNoneLeft);
  if (left < 1) return t.text(tx::aiCreditsAllPurchased, format(bought));
  if (bought < 1) return t.text(tx::aiCreditsAllAllowance, format(left));
  return t.text(tx::aiCreditsAllowanceAndPurchased, format(left), format(bought));
}
