#pragma once

#include <qcoro/qcorotask.h>

// Wipes secure storage left by an earlier installation on the first run.
// The first screen does not wait for it: while it runs, calls through
// SecureStore::instance() wait (so only readers and writers of secure data
// do), and it stops at once when the store holds nothing.
class FreshInstallGuard {
public:
  static constexpr const char* flagKey = "install_guard_v1";
  // Holds secure-storage calls from its first step until it ends. Never
  // throws; a dead or locked keyring costs seconds, not a hang.
  static QCoro::Task<> ensureCleanInstall();

private:
  // True when there was something to wipe.
  static QCoro::Task<bool> wipeSecureData();
};
