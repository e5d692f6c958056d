#pragma once

#include <qcoro/qcorotask.h>

// Wipes secure storage left by an earlier installation on the first run.
class FreshInstallGuard {
public:
  // Never throws.
  static QCoro::Task<> ensureCleanInstall();
};
