#pragma once

// The events a spoken reply can carry: pauses, word cues, breaths and
// prosody changes, each with the markup token that names it in replies and
// in the stored settings, and the speaking styles that set how often the
// processor adds events of its own.

#include <QString>

#include <array>
#include <optional>

enum class SpeechEventCategory { pause, disfluency, breath, prosody };

enum class SpeechEvent {
  pauseShort,
  pauseMedium,
  pauseLong,
  filler,
  hesitation,
  breathIn,
  breathOut,
  sigh,
  laugh,
  chuckle,
  backchannel,
  falseStart,
  selfRepair,
  repetition,
  emphasis,
  slower,
  faster,
  whisper,
  soft,
  louder,
};

namespace SpeechEvents {
// Every event, in declaration order.
const std::array<SpeechEvent, 20>& all();
// "PAUSE_SHORT" for pauseShort, and so on.
QString token(SpeechEvent event);
SpeechEventCategory category(SpeechEvent event);
// The value's own name ("pauseShort").
QString name(SpeechEvent event);
// The event of an upper-case markup token, looked up in one map built from all().
std::optional<SpeechEvent> byToken(const QString& token);
// "SpeechEvent.pauseShort".
QString toString(SpeechEvent event);
// "SpeechEventCategory.pause".
QString toString(SpeechEventCategory category);
}  // namespace SpeechEvents

enum class SpeechStyle { professional, casual, storyteller, assistant, presenter, neutral };

namespace SpeechStyles {
const std::array<SpeechStyle, 6>& all();
QString name(SpeechStyle style);
// The style's label in the user's language.
QString label(SpeechStyle style);
// The style whose name is exactly `name`; assistant for anything else.
SpeechStyle fromName(const std::optional<QString>& name);
// "SpeechStyle.assistant".
QString toString(SpeechStyle style);
}  // namespace SpeechStyles
