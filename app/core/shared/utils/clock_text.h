#pragma once

// Times and dates as the language in effect writes them: its 12- or
// 24-hour clock, its month names, its order of day and month, its first day
// of the week and its digits (the default QLocale, which follows the chosen
// language, and ICU's patterns for it).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace ClockText {

// Hours and minutes, never seconds.
QString time(const QTime& time);
// Hours, minutes and seconds, for records that tell seconds apart.
QString timeWithSeconds(const QTime& time);
// A short date and its time of day.
QString dateTime(const QDateTime& at);
QString dateTimeWithSeconds(const QDateTime& at);
// The day and the month's name in the language's order ("13. Januar",
// "1月13日"), with the year when asked; `abbreviated`, the month's short
// name ("Jan 13", "13. Jan.").
QString monthDay(const QDate& day, bool withYear = false, bool abbreviated = false);
// The month and its year ("August 2026", "اوت ۲۰۲۶").
QString monthYear(const QDate& day);
// The local day of `at` as above, then its time of day after `separator`.
QString monthDayTime(const QDateTime& at, bool withYear = false, const QString& separator = QStringLiteral(", "));
// The local day as `monthDay` writes it (short month), joined to its time of
// day the way the language joins a date and a time ("Jan 20, 2026, 9:30 AM",
// a Persian comma in Persian).
QString monthDayAndTime(const QDateTime& at, bool withYear = false);
// The language's medium date ("Jan 28, 2027", "28.01.2027").
QString day(const QDate& day);

// A date the backend sent as text (ISO-8601, UTC when it names no zone) as
// an instant; nothing when it is absent or unreadable.
std::optional<QDateTime> backendTime(const QString& text);
// Such a date as `dateTime` writes it, or as `day` writes it when the text
// holds a date alone; `unreadable` when it cannot be read.
QString backendDateTime(const QString& text, const QString& unreadable = QString());
QString backendDay(const QString& text, const QString& unreadable = QString());

// The seven days from the language's first day of the week.
QList<Qt::DayOfWeek> week();
// A day's name, short ("Mo.", "lun.") or whole.
QString weekday(Qt::DayOfWeek day, bool abbreviated = true);

}  // namespace ClockText
