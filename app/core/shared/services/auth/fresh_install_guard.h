#pragma once

#include <qcoro/qcorotask.h>

// Wipes secure storage left by an earlier installation on the first run.
class FreshInstallGuard {
public:
  static constexpr const char* flagKey = "install_guard_v1";
  // Never throws; a dead or locked keyring costs seconds, not a hang.
  static QCoro::Task<> ensureCleanInstall();

private:
  static QCoro::Task<> wipeSecureData();
};
