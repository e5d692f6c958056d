/*
 * Cuts a language tag down to its first part, so that regional variants share one key.
 */
#include "core/voice_assist/tts/speech_events/tts_language.h"

QString foldTtsLanguage(const std::optional<QString>& language) {
  if (!language) return {};
  const QString text = language->trimmed();
  if (text.isEmpty()) return {};
  qsizetype cut = text.size();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == u'-' || text.at(i) == u'_') {
      cut = i;
      break;
    }
  }
  return text.left(cut).toLower();
}
