#pragma once

// Publishes the user's shortcuts to the operating system; the desktop has no
// shortcut surface, so there is nothing to publish.
class ShortcutOsSync {
public:
  static void initialize();
  static bool isInitialized();
};
