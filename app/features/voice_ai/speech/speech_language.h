#pragma once

// Language names and codes shared by speech recognition and speech output,
// and the words of the small speech events a voice may say.

#include <QString>
#include <QStringList>

#include <optional>

// "fa-IR" and "fa_IR" give "fa"; "" for none.
QString foldTtsLanguage(const std::optional<QString>& language);
// Trimmed, lower case, "_" turned into "-".
QString normalizeSttLocaleId(const QString& locale);
// The normalised locale up to its first "-".
QString sttLanguageCodeOf(const QString& locale);
// The English name of the locale's language, else its code in upper case.
QString sttLanguageDisplayName(const QString& locale);
// The languages that the name table knows, by code, in the table's order.
QStringList sttKnownLanguageCodes();

enum class SpeechEvent { backchannel };

class SpeechEventLexicon {
public:
  // The words of `event` for the folded language; empty when it has none.
  static QStringList realizations(SpeechEvent event, const QString& language);
};
