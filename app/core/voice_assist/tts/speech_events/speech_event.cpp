/*
 * Maps speech events and styles to their names, markup tokens, categories and labels, and finds
 * them again from text. Both name tables are indexed by the enum's numeric value, so their order
 * has to follow the enum declarations. SpeechEventConfig writes event tokens and style names to
 * JSON and reads them back through byToken and fromName, so changing one of these strings makes
 * settings already stored under the old one unreadable.
 */
#include "core/voice_assist/tts/speech_events/speech_event.h"

#include "core/design_system/halvix_texts.h"
#include "l10n/keys/speech.h"

#include <QHash>

namespace {

// One event's fixed data; the strings are plain ASCII literals, which is why fromLatin1 is enough
// to read them.
struct EventRow {
  SpeechEvent event;
  const char* name;
  const char* token;
  SpeechEventCategory category;
};

using C = SpeechEventCategory;
using E = SpeechEvent;

// Row n must describe the event with value n: hesitation is 4 and stands in the fifth row. A new
// event needs its row at the same position and a larger array size here and in all(). Too few rows
// would still compile and leave null strings at the end.
constexpr std::array<EventRow, 20> kEvents = {{
    {E::pauseShort, "pauseShort", "PAUSE_SHORT", C::pause},
    {E::pauseMedium, "pauseMedium", "PAUSE_MEDIUM", C::pause},
    {E::pauseLong, "pauseLong", "PAUSE_LONG", C::pause},
    {E::filler, "filler", "FILLER", C::disfluency},
    {E::hesitation, "hesitation", "HESITATION", C::disfluency},
    {E::breathIn, "breathIn", "BREATH_IN", C::breath},
    {E::breathOut, "breathOut", "BREATH_OUT", C::breath},
    {E::sigh, "sigh", "SIGH", C::breath},
    {E::laugh, "laugh", "LAUGH", C::breath},
    {E::chuckle, "chuckle", "CHUCKLE", C::breath},
    {E::backchannel, "backchannel", "BACKCHANNEL", C::disfluency},
    {E::falseStart, "falseStart", "FALSE_START", C::disfluency},
    {E::selfRepair, "selfRepair", "SELF_REPAIR", C::disfluency},
    {E::repetition, "repetition", "REPETITION", C::disfluency},
    {E::emphasis, "emphasis", "EMPHASIS", C::prosody},
    {E::slower, "slower", "SLOWER", C::prosody},
    {E::faster, "faster", "FASTER", C::prosody},
    {E::whisper, "whisper", "WHISPER", C::prosody},
    {E::soft, "soft", "SOFT", C::prosody},
    {E::louder, "louder", "LOUDER", C::prosody},
}};

// Indexes without a search, so the value must be a declared event, 0 to 19.
const EventRow& rowOf(SpeechEvent event) { return kEvents[static_cast<std::size_t>(event)]; }

// In the order of SpeechStyle: assistant has value 3 and finds the fourth name.
constexpr std::array<const char*, 6> kStyleNames = {"professional", "casual", "storyteller",
                                                      "assistant",    "presenter", "neutral"};

}  // namespace

namespace SpeechEvents {

const std::array<SpeechEvent, 20>& all() {
  // Filled from the table on the first call and shared afterwards, so the reference stays valid
  // for callers.
  static const std::array<SpeechEvent, 20> events = [] {
    std::array<SpeechEvent, 20> out{};
    for (std::size_t i = 0; i < kEvents.size(); ++i) out[i] = kEvents[i].event;
    return out;
  }();
  return events;
}

QString token(SpeechEvent event) { return QString::fromLatin1(rowOf(event).token); }
SpeechEventCategory category(SpeechEvent event) { return rowOf(event).category; }
QString name(SpeechEvent event) { return QString::fromLatin1(rowOf(event).name); }

std::optional<SpeechEvent> byToken(const QString& token) {
  // The match is exact: "WHISPER" is found, "whisper" or " WHISPER" is not. Callers trim and
  // upper-case first, as SpeechEventConfig::fromJson does.
  static const QHash<QString, SpeechEvent> byToken = [] {
    QHash<QString, SpeechEvent> map;
    // The qualified name is needed, since the parameter `token` hides the function here.
    for (SpeechEvent event : all()) map.insert(SpeechEvents::token(event), event);
    return map;
  }();
  const auto found = byToken.constFind(token);
  if (found == byToken.constEnd()) return std::nullopt;
  return *found;
}

QString toString(SpeechEvent event) { return QStringLiteral("SpeechEvent.") + name(event); }

QString toString(SpeechEventCategory category) {
  switch (category) {
    case C::pause: return QStringLiteral("SpeechEventCategory.pause");
    case C::disfluency: return QStringLiteral("SpeechEventCategory.disfluency");
    case C::breath: return QStringLiteral("SpeechEventCategory.breath");
    case C::prosody: return QStringLiteral("SpeechEventCategory.prosody");
  }
  // Reached only by a value outside the enum. The switch has no default, which lets the compiler
  // warn when a new category is left out.
  return {};
}

}  // namespace SpeechEvents

namespace SpeechStyles {

const std::array<SpeechStyle, 6>& all() {
  static const std::array<SpeechStyle, 6> styles = {SpeechStyle::professional, SpeechStyle::casual,
                                                     SpeechStyle::storyteller,  SpeechStyle::assistant,
                                                     SpeechStyle::presenter,    SpeechStyle::neutral};
  return styles;
}

QString name(SpeechStyle style) { return QString::fromLatin1(kStyleNames[static_cast<std::size_t>(style)]); }

QString label(SpeechStyle style) {
  // The texts are fetched on each call and the label is not kept, unlike name(), whose result is
  // fixed and fit for storage.
  const AppLocalizations& t = HalvixTexts::current();
  switch (style) {
    case SpeechStyle::professional: return t.text(tx::speechStyleProfessional);
    case SpeechStyle::casual: return t.text(tx::speechStyleCasual);
    case SpeechStyle::storyteller: return t.text(tx::speechStyleStoryteller);
    case SpeechStyle::assistant: return t.text(tx::speechStyleAssistant);
    case SpeechStyle::presenter: return t.text(tx::speechStylePresenter);
    case SpeechStyle::neutral: return t.text(tx::speechStyleNeutral);
  }
  return {};
}

SpeechStyle fromName(const std::optional<QString>& text) {
  if (!text) return SpeechStyle::assistant;
  for (SpeechStyle style : all()) {
    // Case counts: "casual" gives casual, while "Casual" or an empty string falls through to
    // assistant.
    if (name(style) == *text) return style;
  }
  return SpeechStyle::assistant;
}

QString toString(SpeechStyle style) { return QStringLiteral("SpeechStyle.") + name(style); }

}  // namespace SpeechStyles
