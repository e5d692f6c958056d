/*
 * Works out how likely the processor is to add each speech event, and carries the settings to and
 * from JSON. The chance is the style's table value scaled by the intensity, and isEnabled gates
 * it. The intensity stays within 0 to 1 because copyWith and fromJson both pass it through
 * clamp01; the limits on counts are not range-checked. fromJson starts from a default object and
 * replaces single fields, so one unusable value does not cost the others.
 */
#include "core/voice_assist/tts/speech_events/speech_event_config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The chance per opportunity of the seven events the processor adds, by style.
struct StyleRow {
  // The rows of the table are filled by position, so reordering these fields silently changes what
  // each number means.
  double pauseShort, pauseMedium, pauseLong, filler, hesitation, breathIn, backchannel;
};

// Picked by the style's numeric value, so the rows must keep the order of SpeechStyle. Casual is
// the only style with a chance for backchannel.
constexpr std::array<StyleRow, 6> kBase = {{
    {0.3, 0.45, 0.1, 0.03, 0.02, 0.05, 0},    // professional
    {0.4, 0.35, 0.08, 0.22, 0.14, 0.1, 0.06},  // casual
    {0.35, 0.5, 0.3, 0.05, 0.04, 0.2, 0},     // storyteller
    {0.35, 0.3, 0.08, 0.06, 0.04, 0.05, 0},   // assistant
    {0.3, 0.45, 0.2, 0.04, 0.03, 0.18, 0},    // presenter
    {0.15, 0.15, 0.03, 0, 0, 0, 0},           // neutral
}};

double clamp01(double v) {
  // NaN has to be caught first: its comparisons are all false, so std::clamp would hand it back
  // unchanged.
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0, 1.0);
}

QString textForm(const OrderedJson& value) {
  // A value that is no string is turned into its JSON text, 5 into "5", so that a lookup simply
  // fails to match it; get<std::string>() would throw.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// Reads a count leniently: 2.9 gives 2, -2.9 gives -2, 3000000000 gives 2147483647, and "3" in
// quotes gives the fallback.
int wholePart(const OrderedJson& value, int fallback) {
  if (!value.is_number()) return fallback;
  if (value.is_number_integer()) {
    const auto v = value.get<long long>();
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  if (value.is_number_unsigned()) {
    return int(std::min<unsigned long long>(value.get<unsigned long long>(), std::numeric_limits<int>::max()));
  }
  const double v = std::trunc(value.get<double>());
  // NaN and values beyond int must be dealt with before the cast, which is undefined for them;
  // 1e300 ends as 2147483647.
  if (std::isnan(v)) return fallback;
  return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

}  // namespace

const std::set<SpeechEvent>& SpeechEventConfig::defaultEvents() {
  using E = SpeechEvent;
  // No event of the breath category is in the set, nor is backchannel. The table's chances for
  // breathIn and backchannel therefore take effect only after the user enables those events.
  static const std::set<SpeechEvent> events = {E::pauseShort, E::pauseMedium, E::pauseLong, E::filler,
                                               E::hesitation, E::emphasis,    E::slower,    E::faster,
                                               E::whisper,    E::soft,        E::louder};
  return events;
}

bool SpeechEventConfig::isEnabled(SpeechEvent event) const { return m_enabled && m_enabledEvents.count(event) > 0; }

double SpeechEventConfig::baseProbability(SpeechEvent event) const {
  const StyleRow& row = kBase[static_cast<std::size_t>(m_style)];
  switch (event) {
    case SpeechEvent::pauseShort: return row.pauseShort;
    case SpeechEvent::pauseMedium: return row.pauseMedium;
    case SpeechEvent::pauseLong: return row.pauseLong;
    case SpeechEvent::filler: return row.filler;
    case SpeechEvent::hesitation: return row.hesitation;
    case SpeechEvent::breathIn: return row.breathIn;
    case SpeechEvent::backchannel: return row.backchannel;
    // The other thirteen events have no column and are never added by chance, even when enabled.
    default: return 0;
  }
}

double SpeechEventConfig::effectiveProbability(SpeechEvent event) const {
  if (!isEnabled(event)) return 0;
  // Casual filler at intensity 0.5 gives 0.22 * 0.5 = 0.11. Intensity can only lower the base
  // chance, since it never exceeds 1.
  return clamp01(baseProbability(event) * m_intensity);
}

SpeechEventConfig SpeechEventConfig::copyWith(const Changes& changes) const {
  SpeechEventConfig out = *this;
  if (changes.enabled) out.m_enabled = *changes.enabled;
  if (changes.style) out.m_style = *changes.style;
  out.m_intensity = clamp01(changes.intensity.value_or(m_intensity));
  // The given set replaces the old one as a whole; nothing is merged.
  if (changes.enabledEvents) out.m_enabledEvents = *changes.enabledEvents;
  if (changes.allowAudible) out.m_allowAudible = *changes.allowAudible;
  if (changes.maxEventsPerUtterance) out.m_maxEvents = *changes.maxEventsPerUtterance;
  if (changes.maxFillersPerUtterance) out.m_maxFillers = *changes.maxFillersPerUtterance;
  if (changes.maxHesitationsPerUtterance) out.m_maxHesitations = *changes.maxHesitationsPerUtterance;
  if (changes.minWordsBetweenEvents) out.m_minGapWords = *changes.minWordsBetweenEvents;
  return out;
}

OrderedJson SpeechEventConfig::toJson() const {
  OrderedJson events = OrderedJson::array();
  // The set is sorted by enum value, so equal settings give the same list whatever order the
  // events were enabled in.
  for (SpeechEvent event : m_enabledEvents) events.push_back(SpeechEvents::token(event).toStdString());
  OrderedJson out = OrderedJson::object();
  out["enabled"] = m_enabled;
  out["style"] = SpeechStyles::name(m_style).toStdString();
  out["intensity"] = m_intensity;
  out["events"] = std::move(events);
  out["allowAudible"] = m_allowAudible;
  out["maxEvents"] = m_maxEvents;
  out["maxFillers"] = m_maxFillers;
  out["maxHesitations"] = m_maxHesitations;
  out["minGapWords"] = m_minGapWords;
  return out;
}

SpeechEventConfig SpeechEventConfig::fromJson(const OrderedJson& json) {
  SpeechEventConfig out;
  if (!json.is_object()) return out;
  const auto member = [&](const char* key) -> const OrderedJson* {
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
  };
  if (const OrderedJson* events = member("events"); events && events->is_array()) {
    // A stored list replaces the defaults, so an empty array means no events at all, while a
    // missing or non-array value keeps the default set.
    out.m_enabledEvents.clear();
    for (const OrderedJson& element : *events) {
      // " whisper " is read as WHISPER; unknown tokens are skipped and duplicates fall together in
      // the set.
      if (const auto event = SpeechEvents::byToken(textForm(element).trimmed().toUpper())) out.m_enabledEvents.insert(*event);
    }
  }
  if (const OrderedJson* enabled = member("enabled"); enabled && enabled->is_boolean()) out.m_enabled = enabled->get<bool>();
  const OrderedJson* audible = member("allowAudible");
  // Only a stored true switches this on; a missing value or one of another type gives false.
  out.m_allowAudible = audible && audible->is_boolean() && audible->get<bool>();
  // A style of the wrong type, such as 3, becomes "3", matches no name and ends as assistant.
  if (const OrderedJson* style = member("style")) out.m_style = SpeechStyles::fromName(textForm(*style));
  if (const OrderedJson* intensity = member("intensity"); intensity && intensity->is_number()) {
    out.m_intensity = clamp01(intensity->get<double>());
  }
  const auto whole = [&](const char* key, int fallback) {
    const OrderedJson* value = member(key);
    return value ? wholePart(*value, fallback) : fallback;
  };
  // These fallbacks repeat the initial values of the members in the class, and the two must be
  // changed together.
  out.m_maxEvents = whole("maxEvents", 6);
  out.m_maxFillers = whole("maxFillers", 2);
  out.m_maxHesitations = whole("maxHesitations", 1);
  out.m_minGapWords = whole("minGapWords", 4);
  return out;
}
