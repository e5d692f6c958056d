#pragma once

// The user's settings for speech events: which events may be heard, how
// many the processor may add to one reply and how often, by style.

#include "core/shared/utils/ordered_json.h"
#include "core/voice_assist/tts/speech_events/speech_event.h"

#include <optional>
#include <set>

class SpeechEventConfig {
public:
  // The fields a copy replaces; unset ones are kept.
  struct Changes {
    std::optional<bool> enabled;
    std::optional<SpeechStyle> style;
    std::optional<double> intensity;
    std::optional<std::set<SpeechEvent>> enabledEvents;
    std::optional<bool> allowAudible;
    std::optional<int> maxEventsPerUtterance;
    std::optional<int> maxFillersPerUtterance;
    std::optional<int> maxHesitationsPerUtterance;
    std::optional<int> minWordsBetweenEvents;
  };

  // The defaults that apply while nothing is stored.
  SpeechEventConfig() = default;

  static const std::set<SpeechEvent>& defaultEvents();

  bool enabled() const { return m_enabled; }
  SpeechStyle style() const { return m_style; }
  double intensity() const { return m_intensity; }
  const std::set<SpeechEvent>& enabledEvents() const { return m_enabledEvents; }
  bool allowAudible() const { return m_allowAudible; }
  int maxEventsPerUtterance() const { return m_maxEvents; }
  int maxFillersPerUtterance() const { return m_maxFillers; }
  int maxHesitationsPerUtterance() const { return m_maxHesitations; }
  int minWordsBetweenEvents() const { return m_minGapWords; }

  // Switched on and the event in the set.
  bool isEnabled(SpeechEvent event) const;
  // The style's chance of adding the event at one opportunity; 0 for events never added.
  double baseProbability(SpeechEvent event) const;
  // 0 unless enabled, else the base chance times the intensity, within [0, 1].
  double effectiveProbability(SpeechEvent event) const;

  // The intensity of the copy is kept within [0, 1]; other fields are taken as given.
  SpeechEventConfig copyWith(const Changes& changes) const;

  // The nine keys in their fixed order.
  OrderedJson toJson() const;
  // Reads what can be read; anything else takes its default.
  static SpeechEventConfig fromJson(const OrderedJson& json);

  bool operator==(const SpeechEventConfig&) const = default;

private:
  bool m_enabled = true;
  SpeechStyle m_style = SpeechStyle::assistant;
  double m_intensity = 0.5;
  std::set<SpeechEvent> m_enabledEvents = defaultEvents();
  bool m_allowAudible = false;
  int m_maxEvents = 6;
  int m_maxFillers = 2;
  int m_maxHesitations = 1;
  int m_minGapWords = 4;
};
