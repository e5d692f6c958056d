#pragma once

// Whether devices that broke or were reset are repaired silently when nearby:
// the profile preference "provisioning_auto_fix_enabled", off until set. Only
// the discovery page reads and writes it.

class AutoFixSettings {
public:
  static constexpr const char* prefsKey = "provisioning_auto_fix_enabled";

  static bool isEnabled();
  // False when the preference could not be written.
  static bool setEnabled(bool enabled);
};
