#pragma once

// How every speaking part of the app prepares text and voices: the product's
// name in its spoken form, the system and neural voices the user chose
// (kept in preferences), and a system speech handle set up for Persian,
// the default language, or the user's voice.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class SystemSpeechHandle;

class TtsVoiceStandard {
public:
  TtsVoiceStandard() = delete;

  static constexpr const char* userVoiceNamePreference = "tts.userVoice.name";
  static constexpr const char* userVoiceLocalePreference = "tts.userVoice.locale";
  static constexpr const char* neuralVoicePreference = "tts.neuralVoice.id";
  static constexpr const char* defaultLanguage = "fa-IR";

  // Every occurrence of the product's name in any letter case, in Persian
  // script for a tag that starts with "fa" as written, else in Latin.
  static QString normalizeBrand(const QString& text, const QString& languageTag);
  // The text for a voice without prosody control: the name spoken, the
  // speech events realised as words and punctuation (their markup removed
  // when that fails). Without a language the name takes its Persian form.
  static QCoro::Task<QString> conversational(QString text, std::optional<QString> languageTag = std::nullopt);

  // (name, locale), or none unless both are stored and not empty.
  static std::optional<std::pair<QString, QString>> getUserVoice();
  static void setUserVoice(const QString& name, const QString& locale);
  static void clearUserVoice();
  static std::optional<QString> getNeuralVoice();
  // An empty id removes the choice.
  static void setNeuralVoice(const QString& voiceId);

  // The platform voice set on a handle for the default language (a setting:
  // on Linux espeak-ng's Persian voice).
  static QString defaultPersianVoice();
  // The given name inside that voice's id ("fa-IR-FaridNeural" gives
  // "Farid"), which also names a Persian neural voice.
  static QString defaultPersianGivenName();

  // Language and voice for the default language, then the user's voice.
  // Failures of the default steps reach the caller.
  static QCoro::Task<> initTts(SystemSpeechHandle& handle);

  // The platform's locale as a language tag ("en-US"); empty when unknown.
  static QString _platformLanguageTag();
};
