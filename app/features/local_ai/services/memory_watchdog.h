#pragma once

// The memory rules of on-device models: the guard that decides before a load
// whether it may start, and the watchdog that samples free memory every
// 500 ms while a load runs and calls back once when it drops below a
// threshold. Free and total memory come from the MemorySource.

#include "core/runtime/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace localai {

struct MemoryGuardDecision {
  bool allowed = false;
  bool tooLargeForTotal = false;
  bool operator==(const MemoryGuardDecision&) const = default;
};

class MemoryTooLowException : public std::runtime_error {
public:
  MemoryTooLowException(qint64 freeMb, qint64 estimateMb, std::optional<qint64> totalMb, bool tooLargeForTotal);
  qint64 freeMb() const { return m_freeMb; }
  qint64 estimateMb() const { return m_estimateMb; }
  std::optional<qint64> totalMb() const { return m_totalMb; }
  bool tooLargeForTotal() const { return m_tooLargeForTotal; }
  QString text() const { return m_text; }
  static QString textFor(qint64 freeMb, qint64 estimateMb, std::optional<qint64> totalMb, bool tooLargeForTotal);

private:
  qint64 m_freeMb;
  qint64 m_estimateMb;
  std::optional<qint64> m_totalMb;
  bool m_tooLargeForTotal;
  QString m_text;
};

class MemoryWatchdog : public QObject {
  Q_OBJECT
public:
  static constexpr Millis tickInterval{500};

  using QObject::QObject;
  ~MemoryWatchdog() override;

  // Truncated MB; none when unknown.
  static QCoro::Task<std::optional<qint64>> readAvailableMb();
  static QCoro::Task<std::optional<qint64>> totalPhysicalMemoryMb();
  // No platform of this build is treated as swapless.
  static QCoro::Task<bool> isSwapless();
  static QCoro::Task<qint64> criticalThresholdMbAsync();
  static MemoryGuardDecision decideMemory(qint64 freeMb, qint64 estimateMb, bool swapless, std::optional<qint64> totalMb);

  void start(std::function<void()> onCritical, qint64 thresholdMb);
  void stop();
  bool isRunning() const { return m_timer.isActive(); }
  bool hasTripped() const { return m_tripped; }

private:
  QCoro::Task<> sample();

  ClockTimer m_timer;
  std::function<void()> m_onCritical;
  qint64 m_thresholdMb = 0;
  bool m_tripped = false;
  quint64 m_run = 0;
};

}  // namespace localai
