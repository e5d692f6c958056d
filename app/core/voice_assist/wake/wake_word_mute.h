#pragma once

// Whether the wake word is muted, for the whole process and across runs
// ("voice.wakeWord.muted"). Muted until the user says otherwise: a fresh
// installation does not listen to the room.

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

class WakeWordMute {
public:
  static constexpr const char* preference = "voice.wakeWord.muted";

  static ValueNotifier<bool>& muted();
  // Reads the preference once (missing or unreadable: muted).
  static QCoro::Task<bool> load();
  // Subscribers hear of it at once; a failed write keeps it for this run.
  static QCoro::Task<bool> setMuted(bool value);
  static QCoro::Task<bool> toggle();
};
