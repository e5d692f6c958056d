#pragma once

// Times and dates as the language in effect writes them: its 12- or
// 24-hour clock, its month names and its digits (the default QLocale, which
// follows the chosen language).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace ClockText {

// Hours and minutes, never seconds.
QString time(const QTime& time);
// A short date and its time of day.
QString dateTime(const QDateTime& at);
// The day and the month's name in the language's order ("13. Januar",
// "1月13日"), with the year when asked; `abbreviated`, the month's short
// name ("Jan 13", "13. Jan.").
QString monthDay(const QDate& day, bool withYear = false, bool abbreviated = false);
// The language's medium date ("Jan 28, 2027", "28.01.2027").
QString day(const QDate& day);

// A date the backend sent as text (ISO-8601, UTC when it names no zone) as
// `day` writes it: a date alone is that day, an instant its local day;
// `unreadable` when it is absent or cannot be read.
QString backendDay(const QString& text, const QString& unreadable = QString());

}  // namespace ClockText
