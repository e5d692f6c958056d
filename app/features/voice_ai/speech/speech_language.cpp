#include "features/voice_ai/speech/speech_language.h"

#include <QStringList>

#include <unicode/locid.h>
#include <unicode/unistr.h>


namespace {

// The languages a speech engine may be asked for, in the order they are offered.
const QStringList& languageCodes() {
  static const QStringList codes = {"en", "fa", "es", "fr", "de", "it", "pt", "nl", "ru",
                                    "zh", "ja", "ko", "ar", "tr", "hi", "pl", "uk", "sv"};
  return codes;
}

}  // namespace

QString normalizeSttLocaleId(const QString& locale) { return locale.trimmed().toLower().replace(u'_', u'-'); }

QString sttLanguageCodeOf(const QString& locale) {
  const QString normal = normalizeSttLocaleId(locale);
  const qsizetype dash = normal.indexOf(u'-');
  return dash < 0 ? normal : normal.left(dash);
}

QString sttLanguageDisplayName(const QString& locale) {
  const QString code = sttLanguageCodeOf(locale);
  if (!languageCodes().contains(code)) return code.toUpper();
  // Each language by its own name, as language pickers write them, so the
  // list reads the same whatever the interface language is.
  const icu::Locale language(code.toLatin1().constData());
  icu::UnicodeString name;
  language.getDisplayLanguage(language, name);
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.getBuffer()), name.length());
  if (text.isEmpty()) return code.toUpper();
  text[0] = text.at(0).toUpper();
  return text;
}

QStringList sttKnownLanguageCodes() { return languageCodes(); }
