#pragma once

// Speech markup in a reply: tags such as [PAUSE_MEDIUM] or [whisper] (any
// letter case) between the words. A tag that names no event is plain text.

#include "core/voice_assist/tts/speech_events/speech_event.h"

#include <QList>
#include <QString>

#include <optional>

struct SpeechToken {
  QString text;                      // empty for an event token
  std::optional<SpeechEvent> event;  // set for an event token

  bool isEvent() const { return event.has_value(); }
  bool operator==(const SpeechToken&) const = default;
  // "Tok(PAUSE_SHORT)" or "Tok(5 chars)".
  QString toString() const;
};

QList<SpeechToken> parseSpeechMarkup(const QString& text);
// The text without its recognised tags, nothing else changed.
QString stripSpeechMarkup(const QString& text);
