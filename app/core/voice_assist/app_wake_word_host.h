#pragma once

// Hosts the wake-word listener for the whole app. The listener itself comes
// with the voice engines: start-up asks for the host, and nothing listens
// yet.
class AppWakeWordHost {
public:
  static void start();
  // Whether start-up asked for the host this run.
  static bool wasStartAsked();
  // Nothing listens in this build.
  static bool isListening() { return false; }
};
