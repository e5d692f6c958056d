#include "features/shortcuts/services/shortcut_os_sync.h"

namespace {
bool g_shortcutOsSyncInitialized = false;
}

void ShortcutOsSync::initialize() { g_shortcutOsSyncInitialized = true; }

bool ShortcutOsSync::isInitialized() { return g_shortcutOsSyncInitialized; }
