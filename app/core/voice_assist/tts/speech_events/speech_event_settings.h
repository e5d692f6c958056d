#pragma once

// The speech-event settings of the whole process: read once from the
// preferences, then kept until the app ends (a change of the preference by
// anything but `save` is seen after a restart); saving replaces the kept
// value before it writes.

#include "core/voice_assist/tts/speech_events/speech_event_config.h"

#include <qcoro/qcorotask.h>

#include <stdexcept>

class SpeechEventSettingsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class SpeechEventSettings {
public:
  SpeechEventSettings() = delete;

  static constexpr const char* preferenceKey = "tts.speechEvents.config";

  // The kept configuration; the stored one (or the defaults) on first use.
  static QCoro::Task<SpeechEventConfig> load();
  // Keeps `config`, then stores it; throws SpeechEventSettingsError when the store refuses it.
  static QCoro::Task<> save(SpeechEventConfig config);
};
