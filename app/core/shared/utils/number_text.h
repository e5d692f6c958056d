#pragma once

// Numbers as a reader of the language writes them, in its digits (the
// catalogue's: Persian digits in Persian, Western digits elsewhere, Arabic
// included): a count grouped the language's way, a large count in its short
// form ("12K", "1,2 Mio.", "۱۲ هزار"), and a number with a fixed count of
// decimals ("2.4", "2,4", "۲٫۴").

#include <QString>
#include <QtGlobal>

namespace NumberText {

// `localeName` is a catalogue's name ("de", "fa", "zh_Hans"); empty is English.
QString grouped(const QString& localeName, qint64 value);
// Whether the language writes a large count's short form in its own words
// ("۱٫۵ هزار", "1.5 ألف"): Arabic and Persian. The languages in Latin or
// Chinese script keep the house's "1.5k" and "2.5M", as their texts do.
bool writesShortNumbersInWords(const QString& localeName);
// The language's own short form, as ICU writes it: "7.2K" in English,
// "۷٫۲ هزار" in Persian.
QString compact(const QString& localeName, double value);
// Not grouped: a measurement beside its unit ("1500 W").
QString decimal(const QString& localeName, double value, int fractionDigits);

}  // namespace NumberText
