#pragma once

// The ring tone the user chose, for the whole app (not per account): read
// from the preferences once per run, then served from memory. The app root
// keeps the run's choice.

#include "features/calls/services/chime_tone.h"

class CallRingtoneSettings {
public:
  static constexpr const char* key = "halvix:callRingtone:v1";
  // The stored tone on the first call ("system", "bright" or "calm"; anything
  // else is `halvix`), then the tone in memory.
  static ChimeTone load();
  // Kept in memory even when the preferences cannot keep it.
  static void setTone(ChimeTone tone);
  // The tone a player can sound: `halvix` stands in for the system's own.
  static ChimeTone playable(ChimeTone tone) { return tone == ChimeTone::system ? ChimeTone::halvix : tone; }
};
