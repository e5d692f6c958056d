#pragma once

// Haptic cues (a selection click and light, medium and heavy impacts). A
// desktop has no vibration motor, so the default plays nothing; tests
// install a recording one.

#include <memory>

enum class HapticCue { selection, light, medium, heavy };

class Haptics {
public:
  virtual ~Haptics() = default;
  virtual void play(HapticCue cue) = 0;

  static Haptics& instance();
  // Null puts the silent desktop one back.
  static void setInstance(std::unique_ptr<Haptics> haptics);
};
