#pragma once

// One sampler for the whole app: while at least one holder has started it,
// it probes this computer every 3 s and publishes the latest sample. A tick
// that comes while a probe is still out is dropped.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/ai_host/domain/device_resources.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

class DeviceResourceMonitor {
public:
  DeviceResourceMonitor();
  static DeviceResourceMonitor& instance();
  static constexpr Millis period{3000};

  void start();
  void stop();

  ValueNotifier<DeviceResources>& latest() { return m_latest; }
  int holders() const { return m_holders; }
  bool sampling() const { return m_timer.isActive(); }
  bool busy() const { return m_busy; }

  // The probe behind the ticks (tests); none restores the real one.
  void setProbe(std::function<QCoro::Task<DeviceResources>()> probe);

private:
  QCoro::Task<> tick();

  QObject m_context;
  ClockTimer m_timer;
  int m_holders = 0;
  bool m_busy = false;
  std::function<QCoro::Task<DeviceResources>()> m_probe;
  ValueNotifier<DeviceResources> m_latest;
};
