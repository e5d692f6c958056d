#pragma once

// Hosts the wake-word listener for the whole app. The listener itself comes
// with the voice engines; start-up only starts the host.
class AppWakeWordHost {
public:
  static void start();
  static bool isStarted();
};
