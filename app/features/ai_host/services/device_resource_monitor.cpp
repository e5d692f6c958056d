/*
 * Runs one repeating probe for all holders and hands each sample to the listeners of the latest
 * value. start and stop must come in pairs, since the timer ends only when the holder count is
 * back at zero.
 */
#include "features/ai_host/services/device_resource_monitor.h"

#include "core/runtime/service_owner.h"
#include "core/runtime/async.h"
#include "features/ai_host/services/device_resource_probe.h"

#include <exception>

DeviceResourceMonitor::DeviceResourceMonitor() { setProbe({}); }

DeviceResourceMonitor& DeviceResourceMonitor::instance() { return AppRoot::current().get<DeviceResourceMonitor>(); }

void DeviceResourceMonitor::setProbe(std::function<QCoro::Task<DeviceResources>()> probe) {
  m_probe = probe ? std::move(probe) : [] { return DeviceResourceProbe::instance().probe(); };
}

void DeviceResourceMonitor::start() {
  ++m_holders;
  if (m_timer.isActive()) return;
  // The first sample is taken at once, not a full period later.
  fireAndForget(tick(), QStringLiteral("resource monitor"));
  m_timer = Clock::instance().startTimer(period, true, &m_context, [this] { fireAndForget(tick(), QStringLiteral("resource monitor")); });
}

void DeviceResourceMonitor::stop() {
  // A surplus stop leaves the count at zero, so the next start still counts as one.
  if (m_holders > 0) --m_holders;
  if (m_holders == 0) m_timer.cancel();
}

QCoro::Task<> DeviceResourceMonitor::tick() {
  if (m_busy) co_return;
  m_busy = true;
  try {
    DeviceResources sample = co_await m_probe();
    // Every sample is news to the meters, also one equal to the last.
    if (sample == m_latest.value())
      m_latest.notifyListeners();
    else
      m_latest.setValue(std::move(sample));
  } catch (const std::exception&) {
    // The previous sample stays; the next tick tries again.
  }
  m_busy = false;
}
