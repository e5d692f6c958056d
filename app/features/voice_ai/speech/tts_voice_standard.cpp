/*
 * Prepares text for speaking and gives an engine its starting language and voice. Text in one of
 * the three listed languages gets the product's name respelled in that script; in other languages
 * only its whitespace is tidied.
 */
#include "features/voice_ai/speech/tts_voice_standard.h"

#include "core/shared/services/storage/preferences.h"
#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/tts_engine.h"

#include <QHash>
#include <QRegularExpression>

QString TtsVoiceStandard::conversational(const QString& text, const QString& language) {
  // Voices of other scripts read the Latin name letter by letter.
  static const QHash<QString, QString> spokenName = {
      {"fa", QStringLiteral("هالویکس")},
      {"ar", QStringLiteral("هالفيكس")},
      {"zh", QStringLiteral("哈尔维克斯")},
  };
  QString out = text.simplified();
  const QString folded = foldTtsLanguage(language);
  if (spokenName.contains(folded)) {
    // Matches whole words in either letter case, so a longer word that contains the name stays as
    // it is.
    static const QRegularExpression name(QStringLiteral("\\bHalvix\\b"), QRegularExpression::CaseInsensitiveOption);
    out.replace(name, spokenName.value(folded));
  }
  return out;
}

void TtsVoiceStandard::initTts(TtsEngine& engine) {
  engine.setDefaultLanguage(QString::fromLatin1(defaultLanguage));
  const QString voice = Preferences::instance().getString(QString::fromLatin1(voicePreference)).value_or(QString()).trimmed();
  // A blank preference leaves the engine's voice untouched rather than clearing it.
  if (!voice.isEmpty()) engine.setVoice(voice);
}
