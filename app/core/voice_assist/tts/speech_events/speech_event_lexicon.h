#pragma once

// The words that word cues become, per language: fillers, backchannels,
// false starts (each a word, an em dash and a space) and self-repairs.

#include "core/voice_assist/tts/speech_events/speech_event.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <random>

using SpeechRandom = std::mt19937_64;

class SpeechEventLexicon {
public:
  SpeechEventLexicon() = delete;

  // The event's words in the tag's language; empty for other events and
  // languages without words.
  static QStringList realizations(SpeechEvent event, const std::optional<QString>& language);
  // One word of the list, not `avoid` when another is left; none for an empty list.
  static std::optional<QString> pick(SpeechEvent event, const std::optional<QString>& language, SpeechRandom& random,
                                     const std::optional<QString>& avoid = std::nullopt);
  // The language keys, sorted.
  static QStringList supportedLanguages();
  static bool hasLanguage(const std::optional<QString>& language);
};
