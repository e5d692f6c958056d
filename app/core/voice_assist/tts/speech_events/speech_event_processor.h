#pragma once

// Prepares a reply for speaking: reads its markup, adds pauses and word cues
// of its own at natural places within the reply's budget, and realises
// every event as silence, words or prosody.

#include "core/voice_assist/tts/speech_events/speech_event_config.h"
#include "core/voice_assist/tts/speech_events/speech_segment.h"

#include <QString>

#include <QList>

#include <cstdint>
#include <optional>
#include <variant>

class SpeechEventProcessor {
public:
  SpeechEventProcessor() = delete;

  // `language` picks the words of word cues. Every call draws from a random
  // source of its own, so two calls on one text differ; `seed` makes a call
  // repeatable.
  static ProcessedSpeech process(const QString& text, const SpeechEventConfig& config,
                                 const std::optional<QString>& language = std::nullopt,
                                 std::optional<std::uint64_t> seed = std::nullopt);
  // The text pieces and events of a call before they are realised: the
  // markup's events and those the processor adds, in speaking order. With
  // the same seed it is what `process` works from.
  using Plan = QList<std::variant<QString, SpeechEvent>>;
  static Plan plan(const QString& text, const SpeechEventConfig& config, std::uint64_t seed);
  // The plain text of `process`.
  static QString enhanceToText(const QString& text, const SpeechEventConfig& config,
                               const std::optional<QString>& language = std::nullopt,
                               std::optional<std::uint64_t> seed = std::nullopt);
};
