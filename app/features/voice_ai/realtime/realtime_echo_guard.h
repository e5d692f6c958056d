#pragma once

// On a computer the assistant's voice comes out of the speakers and back into
// the microphone, and the provider transcribes it as if the user had spoken.
// The guard remembers what the assistant said and when it stopped, and tells
// the realtime session whether a finished user transcript is only that echo.
// Part of the session; plain data, no owner of its own.

#include "core/runtime/clock.h"

#include <QString>

#include <optional>

class RealtimeEchoGuard {
public:
  explicit RealtimeEchoGuard(Millis window = Millis(1200)) : m_window(window) {}

  // The whole reply so far, after each piece of it.
  void assistantSaid(const QString& text);
  void assistantStartedSpeaking();
  // `atMs` on the monotonic clock; a non-blank `text` becomes what was said.
  void assistantStoppedSpeaking(qint64 atMs, const std::optional<QString>& text = std::nullopt);
  // Whether `userText`, heard at `nowMs`, is the assistant's own voice.
  bool isEcho(const QString& userText, qint64 nowMs) const;

  // Lower case, letters, digits and single blanks; every other code point
  // (punctuation, symbols, emoji) is a blank.
  static QString normalize(const QString& text);

private:
  Millis m_window;
  QString m_lastAssistant;
  std::optional<qint64> m_stoppedAtMs;
  bool m_speaking = false;
};
