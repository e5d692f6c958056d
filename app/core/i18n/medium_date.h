#pragma once

// A calendar day in the medium date form of a locale, as ICU writes it
// ("Dec 29, 2026", "29.12.2026"), in the Gregorian calendar and the digits
// of the app's other dates: the day chips, the date lines under search hits
// and shared media, and days the backend sends.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace MediumDate {

// The day as the locale's medium date; empty for an invalid day.
QString format(const QDate& day, const QLocale& locale = QLocale());
// The instant's local calendar day, as above.
QString format(const QDateTime& at, const QLocale& locale = QLocale());

}  // namespace MediumDate
