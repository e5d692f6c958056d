#include "core/shared/services/auth/fresh_install_guard.h"

#include "core/shared/services/storage/preferences.h"

QCoro::Task<> FreshInstallGuard::ensureCleanInstall() {
  auto& prefs = Preferences::instance();
  if (!prefs.getBool("install_guard_v1").value_or(false)) prefs.setBool("install_guard_v1", true);
  co_return;
}
