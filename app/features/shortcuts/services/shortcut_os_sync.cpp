#include "features/shortcuts/services/shortcut_os_sync.h"

#include "core/runtime/service_owner.h"

// Whether start-up made the shortcuts known to the desktop this run.
class ShortcutOsSyncState {
public:
  bool initialized = false;
};

void ShortcutOsSync::initialize() { AppRoot::current().get<ShortcutOsSyncState>().initialized = true; }

bool ShortcutOsSync::isInitialized() { return AppRoot::current().get<ShortcutOsSyncState>().initialized; }
