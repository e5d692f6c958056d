#pragma once

// Switches LAN call signalling on in local-only mode and off otherwise.
class LanCallTrigger {
public:
  static void attach();
  static bool isAttached();
};
