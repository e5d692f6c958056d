/*
 * Judges whether a model load may begin, words the refusal, and watches free memory once started.
 * Each timer tick launches an asynchronous sample, which calls the callback at most once per
 * start. The run counter ties a sample to the start it belongs to, because its read can finish
 * after the watchdog was stopped or restarted.
 */
#include "features/local_ai/services/memory_watchdog.h"

#include "core/runtime/async.h"
#include "features/local_ai/services/memory_source.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace localai {
namespace {

// Rounds down so that memory is never overstated; less than one MiB gives 0, which is still a
// reading.
std::optional<qint64> truncatedMb(const std::optional<qint64>& bytes) {
  if (!bytes || *bytes <= 0) return std::nullopt;
  return *bytes / 1048576;
}

}  // namespace

MemoryTooLowException::MemoryTooLowException(qint64 freeMb, qint64 estimateMb, std::optional<qint64> totalMb,
                                             bool tooLargeForTotal)
    : std::runtime_error(textFor(freeMb, estimateMb, totalMb, tooLargeForTotal).toStdString()),
      m_freeMb(freeMb),
      m_estimateMb(estimateMb),
      m_totalMb(totalMb),
      m_tooLargeForTotal(tooLargeForTotal),
      m_text(textFor(freeMb, estimateMb, totalMb, tooLargeForTotal)) {}

// Also called while the exception's base class is being built, before its members are set, so it
// must work from its arguments alone.
QString MemoryTooLowException::textFor(qint64 freeMb, qint64 estimateMb, std::optional<qint64> totalMb,
                                       bool tooLargeForTotal) {
  QString text;
  if (tooLargeForTotal) {
    text = QStringLiteral("This model is too large for this device's total memory");
    if (totalMb) text += QStringLiteral(" (%1 MB)").arg(*totalMb);
    text += QStringLiteral(". Pick a smaller model, or run it on a computer / hub with more RAM.");
  } else {
    text = QStringLiteral(
        "Not enough free memory to start loading this model safely. Close some apps (browser tabs, other AI runs, "
        "video) and tap Use again.");
  }
  text += QStringLiteral(" Free now: %1 MB").arg(freeMb);
  // An estimate of 0 means unknown and is left out of the text.
  if (estimateMb != 0)
    text += QStringLiteral(", this model needs about ~%1 MB.").arg(estimateMb);
  else
    text += u'.';
  return text;
}

MemoryWatchdog::~MemoryWatchdog() = default;

QCoro::Task<std::optional<qint64>> MemoryWatchdog::readAvailableMb() {
  const DeviceRamBytes bytes = co_await memorySource().read();
  co_return truncatedMb(bytes.free);
}

QCoro::Task<std::optional<qint64>> MemoryWatchdog::totalPhysicalMemoryMb() {
  const DeviceRamBytes bytes = co_await memorySource().read();
  co_return truncatedMb(bytes.total);
}

QCoro::Task<bool> MemoryWatchdog::isSwapless() { co_return false; }

QCoro::Task<qint64> MemoryWatchdog::criticalThresholdMbAsync() {
  const bool swapless = co_await isSwapless();
  co_return swapless ? 512 : 256;
}

MemoryGuardDecision MemoryWatchdog::decideMemory(qint64 freeMb, qint64 estimateMb, bool swapless,
                                                 std::optional<qint64> totalMb) {
  // The same 512 and 256 MB limits appear in criticalThresholdMbAsync; change both together.
  const qint64 floor = swapless ? 512 : 256;
  if (freeMb < floor) return {false, false};
  if (swapless) {
    if (freeMb < 2048) return {false, false};
    // The estimate must leave 2048 MB free: with 5000 MB free, a 3000 MB model leaves 2000 and is
    // refused.
    if (estimateMb > 0 && freeMb - estimateMb < 2048) return {false, false};
    return {true, false};
  }
  if (totalMb && *totalMb > 0 && estimateMb > 0) {
    // With swap, the estimate is compared with total memory, not free memory. The reserve is 15 %
    // of the total, kept between 512 and 3072 MB: for 8192 MB it is 1229, so estimates up to 6963
    // MB pass. An unknown total or estimate skips this test.
    const qint64 reserve = std::clamp<qint64>(std::llround(static_cast<double>(*totalMb) * 0.15), 512, 3072);
    if (estimateMb > *totalMb - reserve) return {false, true};
  }
  return {true, false};
}

void MemoryWatchdog::start(std::function<void()> onCritical, qint64 thresholdMb) {
  m_timer.cancel();
  m_tripped = false;
  m_onCritical = std::move(onCritical);
  m_thresholdMb = thresholdMb;
  ++m_run;
  m_timer = Clock::instance().startTimer(tickInterval, true, this,
                                         [this] { fireAndForget(sample(), QStringLiteral("localAi.memoryWatchdog")); });
}

void MemoryWatchdog::stop() {
  m_timer.cancel();
  // A sample still waiting for its reading sees the changed number and ends without calling back.
  ++m_run;
}

QCoro::Task<> MemoryWatchdog::sample() {
  QPointer<MemoryWatchdog> self(this);
  const quint64 run = m_run;
  const std::optional<qint64> freeMb = co_await readAvailableMb();
  // The pointer is tested first because the other checks read members. A failed reading never
  // trips, nor does free memory exactly at the threshold.
  if (!self || run != m_run || !freeMb || m_tripped || *freeMb >= m_thresholdMb) co_return;
  // Set before the callback, so a callback that calls start() again keeps the flag start() has
  // just cleared.
  m_tripped = true;
  qDebug().noquote() << QStringLiteral("MemoryWatchdog: TRIPPED at %1 MB free (threshold %2 MB).")
                            .arg(*freeMb)
                            .arg(m_thresholdMb);
  if (m_onCritical) m_onCritical();
}

}  // namespace localai
