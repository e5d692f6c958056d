#pragma once

// The managed AI plan's use: a banner when an allowance window is used up,
// the current five-hour session, the monthly plan allowance, the credit
// balance and one card per window ("5h", "7d", "30d"). It repaints every
// 30 seconds while it lives so reset times stay current; it never fetches.

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_platform_models.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

class AiUsageWindowsView final : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis repaintEvery{30000};

  explicit AiUsageWindowsView(AiUsageWindows windows, std::optional<AiPlatformCredits> balance = std::nullopt,
                              QWidget* parent = nullptr);

  // The windows shown, in order: "5h", "7d", "30d" when any of them is
  // there, else all of the answer's.
  QList<AiUsageWindow> shownWindows() const;
  AiPlatformCredits balance() const { return m_balance.value_or(m_windows.balance); }
  int rebuilds() const { return m_rebuilds; }
  bool timerRunning() const { return m_timer.isActive(); }

  // "5-hour session", "Weekly", "Monthly", or the label itself.
  static QString windowLabel(const class AppLocalizations& t, const QString& label);
  // Today: "09:05"; another day: "7/3 09:05", in local time.
  static QString span(const QDateTime& at, const QDateTime& now);

private:
  void rebuild();
  QWidget* windowCard(const AiUsageWindow& window);
  QWidget* limitBanner(const AiUsageWindow& window);
  QWidget* balanceCard();

  AiUsageWindows m_windows;
  std::optional<AiPlatformCredits> m_balance;
  ClockTimer m_timer;
  QVBoxLayout* m_column = nullptr;
  int m_rebuilds = 0;
};
