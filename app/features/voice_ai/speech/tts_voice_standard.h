#pragma once

// The one way every speaking part of the app prepares text and voices.

#include <QString>

class TtsEngine;

class TtsVoiceStandard {
public:
  // The language a system voice speaks when nobody names one.
  static constexpr const char* defaultLanguage = "fa-IR";
  // The preference holding the system voice the user picked.
  static constexpr const char* voicePreference = "voiceAssist.ttsVoice";

  // `text` as it should be spoken in `language`: the product's name in its
  // spoken form, whitespace collapsed.
  static QString conversational(const QString& text, const QString& language);
  // Sets up the system voice: the default language, and the user's voice when set.
  static void initTts(TtsEngine& engine);
};
