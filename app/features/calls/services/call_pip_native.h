#pragma once

// The system's own picture-in-picture of a call, which this platform does
// not have: eligibility changes nothing, the system window never shows, and
// the callbacks the call manager registers are never called. The floating
// call window is the only minimised view here.

#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"

#include <QString>

#include <functional>

class CallPipNative {
public:
  explicit CallPipNative(AppRoot::Key) {}
  static CallPipNative& instance();

  void setEligible(bool) {}
  // Stays false.
  ValueNotifier<bool>& inSystemPip() { return m_inSystemPip; }
  void setCallbacks(std::function<void(const QString& event)> onEvent, std::function<void()> onExpand,
                    std::function<void(const QString& line)> onDiagnostics) {
    m_onEvent = std::move(onEvent);
    m_onExpand = std::move(onExpand);
    m_onDiagnostics = std::move(onDiagnostics);
  }

private:
  ValueNotifier<bool> m_inSystemPip{false};
  std::function<void(const QString&)> m_onEvent;
  std::function<void()> m_onExpand;
  std::function<void(const QString&)> m_onDiagnostics;
};
