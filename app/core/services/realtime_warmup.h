#pragma once

// Opens the realtime connections of the signed-in account ahead of the
// first screen that needs them. The hubs come with their own subsystem.

class RealtimeWarmup {
public:
  static void warm() { ++s_warmCount; }
  static int warmCount() { return s_warmCount; }
  static void resetForTests() { s_warmCount = 0; }

private:
  static inline int s_warmCount = 0;
};
