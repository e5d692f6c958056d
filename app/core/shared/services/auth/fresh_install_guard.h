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
  // A fresh installation is recorded at once as having no saved account, so
  // the first screen need not open the keyring. `firstUse` wipes only when
  // something first asks the secure storage (start-up: a signed-out start
  // never opens the keyring); until then every call waits for the wipe.
  enum class When { now, firstUse };
  static QCoro::Task<> ensureCleanInstall(When when = When::now);

private:
  // A first run on sound preferences, or one whose wipe did not finish.
  static bool isFreshInstall();
  static QCoro::Task<> wipeThenMarkGuarded();
  static void markGuarded();
  // True when there was something to wipe.
  static QCoro::Task<bool> wipeSecureData();
};
