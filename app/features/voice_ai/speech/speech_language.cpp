#include "features/voice_ai/speech/speech_language.h"

#include <QHash>

#include <algorithm>
#include <QList>
#include <QPair>

namespace {

const QList<QPair<QString, QString>>& languageNames() {
  static const QList<QPair<QString, QString>> names = {
      {"en", "English"}, {"fa", "Persian"}, {"es", "Spanish"},  {"fr", "French"}, {"de", "German"},
      {"it", "Italian"}, {"pt", "Portuguese"}, {"nl", "Dutch"}, {"ru", "Russian"}, {"zh", "Chinese"},
      {"ja", "Japanese"}, {"ko", "Korean"}, {"ar", "Arabic"},   {"tr", "Turkish"}, {"hi", "Hindi"},
      {"pl", "Polish"},  {"uk", "Ukrainian"}, {"sv", "Swedish"},
  };
  return names;
}

}  // namespace

QString foldTtsLanguage(const std::optional<QString>& language) {
  if (!language) return {};
  QString text = *language;
  const qsizetype cut = [&] {
    const qsizetype dash = text.indexOf(u'-');
    const qsizetype low = text.indexOf(u'_');
    if (dash < 0) return low;
    if (low < 0) return dash;
    return std::min(dash, low);
  }();
  if (cut >= 0) text.truncate(cut);
  return text.trimmed().toLower();
}

QString normalizeSttLocaleId(const QString& locale) { return locale.trimmed().toLower().replace(u'_', u'-'); }

QString sttLanguageCodeOf(const QString& locale) {
  const QString normal = normalizeSttLocaleId(locale);
  const qsizetype dash = normal.indexOf(u'-');
  return dash < 0 ? normal : normal.left(dash);
}

QString sttLanguageDisplayName(const QString& locale) {
  const QString code = sttLanguageCodeOf(locale);
  for (const auto& [known, name] : languageNames())
    if (known == code) return name;
  return code.toUpper();
}

QStringList sttKnownLanguageCodes() {
  QStringList codes;
  for (const auto& entry : languageNames()) codes << entry.first;
  return codes;
}

QStringList SpeechEventLexicon::realizations(SpeechEvent event, const QString& language) {
  if (event != SpeechEvent::backchannel) return {};
  static const QHash<QString, QStringList> backchannels = {
      {"en", {"mm-hmm", "right"}},
      {"fa", {"اوهوم", "آره"}},
      {"de", {"mhm", "genau"}},
      {"fr", {"mmh", "d'accord"}},
      {"es", {"ajá", "vale"}},
      {"it", {"mhm", "certo"}},
  };
  return backchannels.value(foldTtsLanguage(language));
}
