#pragma once

#include <qcoro/qcorotask.h>

// The user's location sharing. Start-up only registers it; the tracking
// itself comes with the location subsystem.
class UserLocationService {
public:
  static UserLocationService& instance();
  void initialize() { m_initialized = true; }
  bool isInitialized() const { return m_initialized; }

  // Brings local tracking in line with `trackingOn` (sign-out passes false).
  // Nothing is tracked in this build, so only the wish is kept.
  QCoro::Task<> syncFromServer(bool trackingOn);
  bool trackingOn() const { return m_trackingOn; }
  int syncCount() const { return m_syncCount; }

private:
  bool m_initialized = false;
  bool m_trackingOn = false;
  int m_syncCount = 0;
};
