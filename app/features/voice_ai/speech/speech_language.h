#pragma once

// Language names and codes shared by speech recognition and speech output.

#include "core/voice_assist/tts/speech_events/speech_event_lexicon.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"

#include <QString>
#include <QStringList>

#include <optional>

// Trimmed, lower case, "_" turned into "-".
QString normalizeSttLocaleId(const QString& locale);
// The normalised locale up to its first "-".
QString sttLanguageCodeOf(const QString& locale);
// The English name of the locale's language, else its code in upper case.
QString sttLanguageDisplayName(const QString& locale);
// The languages that the name table knows, by code, in the table's order.
QStringList sttKnownLanguageCodes();
