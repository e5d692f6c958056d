/*
 * Writes times and dates in the default locale's form. Instants are turned into local time first,
 * then their date and time parts are formatted separately and joined. Month patterns and the
 * date-time joiner come from ICU and are cached by locale name, so a change of language picks
 * other entries without clearing anything.
 */
#include "core/shared/utils/clock_text.h"

#include "core/i18n/medium_date.h"
#include "core/shared/utils/utc_time.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>

namespace ClockText {

QString time(const QTime& time) {
  // Some short forms carry seconds, which a time of day shown here has not.
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  // The colon goes with the seconds, so "h:mm:ss AP" becomes "h:mm AP".
  format.remove(QStringLiteral(":ss"));
  return QLocale().toString(time, format);
}

QString timeWithSeconds(const QTime& time) {
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  // The check keeps seconds from being added twice; "h:mm AP" becomes "h:mm:ss AP".
  if (!format.contains(QStringLiteral(":ss"))) format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return QLocale().toString(time, format);
}

QString dateTime(const QDateTime& at) {
  // Both parts are read from this one local value, so they agree across midnight: 23:30 UTC shows
  // as 01:30 of the next day in a zone two hours ahead.
  const QDateTime local = at.toLocalTime();
  return QLocale().toString(local.date(), QLocale::ShortFormat) + u' ' + time(local.time());
}

QString dateTimeWithSeconds(const QDateTime& at) {
  const QDateTime local = at.toLocalTime();
  return QLocale().toString(local.date(), QLocale::ShortFormat) + u' ' + timeWithSeconds(local.time());
}

QString monthDayTime(const QDateTime& at, bool withYear, const QString& separator) {
  const QDateTime local = at.toLocalTime();
  return monthDay(local.date(), withYear, true) + separator + time(local.time());
}

QString day(const QDate& day) { return MediumDate::format(day); }

std::optional<QDateTime> backendTime(const QString& text) { return UtcTime::parse(text); }

QString backendDateTime(const QString& text, const QString& unreadable) {
  const std::optional<QDateTime> at = UtcTime::parse(text);
  if (!at) return unreadable;
  // A date alone names a day, not its midnight in UTC.
  if (!text.trimmed().contains(u'T') && !text.trimmed().contains(u' ')) return day(at->date());
  return dateTime(*at);
}

QString backendDay(const QString& text, const QString& unreadable) {
  const std::optional<QDateTime> at = UtcTime::parse(text);
  if (!at) return unreadable;
  if (!text.trimmed().contains(u'T') && !text.trimmed().contains(u' ')) return day(at->date());
  // With a time of day the text is an instant, so its day depends on the zone:
  // "2026-01-20T23:30:00Z" is 21 January two hours east of UTC, while "2026-01-20" stays the 20th.
  return day(at->toLocalTime().date());
}

QList<Qt::DayOfWeek> week() {
  QList<Qt::DayOfWeek> days;
  const int first = static_cast<int>(QLocale().firstDayOfWeek());
  // Qt numbers the days 1 to 7, so the sum is shifted to start at 0 for the modulo and then back.
  // A week starting on Sunday (7) gives 7, 1, 2 and so on to 6.
  for (int i = 0; i < 7; ++i) days << static_cast<Qt::DayOfWeek>((first - 1 + i) % 7 + 1);
  return days;
}

QString weekday(Qt::DayOfWeek day, bool abbreviated) {
  return QLocale().standaloneDayName(static_cast<int>(day), abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

namespace {

// The language's own Qt pattern for the fields of an ICU `skeleton`, as ICU
// knows it, cached per language; `fallback` when ICU has none.
QString qtPattern(const QString& skeleton, const QString& fallback) {
  static QHash<QString, QString> patterns;
  const QLocale locale;
  const QString key = locale.name() + u'|' + skeleton;
  auto found = patterns.find(key);
  if (found == patterns.end()) {
    // A failure in ICU leaves the fallback in place, and that is cached too, so the lookup is not
    // retried for this key.
    QString pattern = fallback;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_SUCCESS(status) && generator) {
      const icu::UnicodeString best =
          generator->getBestPattern(icu::UnicodeString(skeleton.toLatin1().constData()), status);
      if (U_SUCCESS(status) && best.length() > 0) {
        // This constructor copies the characters, which is needed because the ICU string ends with
        // this block.
        pattern = QString(reinterpret_cast<const QChar*>(best.getBuffer()), best.length());
        // The standalone month (L) is the month Qt writes (M).
        pattern.replace(u'L', u'M');
        // A lone "y" is the whole year in ICU's patterns, "yyyy" in Qt's.
        pattern.replace(QRegularExpression(QStringLiteral("(?<!y)y(?!y)")), QStringLiteral("yyyy"));
      }
    }
    found = patterns.insert(key, pattern);
  }
  return *found;
}

// How the language joins a date ({1}) and a time ({0}), as ICU knows it,
// cached per language; its quoted words as plain text.
QString dateTimeGlue() {
  static QHash<QString, QString> glues;
  const QLocale locale;
  auto found = glues.find(locale.name());
  if (found == glues.end()) {
    QString glue = QStringLiteral("{1}, {0}");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_SUCCESS(status) && generator) {
      const icu::UnicodeString& format = generator->getDateTimeFormat();
      const QString read(reinterpret_cast<const QChar*>(format.getBuffer()), format.length());
      // A joiner lacking either placeholder would drop the date or the time from the result, so
      // the default stays.
      if (read.contains(QStringLiteral("{0}")) && read.contains(QStringLiteral("{1}"))) {
        glue = read;
        // In ICU patterns a doubled quote is a literal apostrophe and single quotes enclose plain
        // words. The doubled ones are parked as U+0001 while the others are removed, so "{1} 'at'
        // {0}" becomes "{1} at {0}".
        glue.replace(QStringLiteral("''"), QStringLiteral("\u0001"));
        glue.remove(u'\'');
        glue.replace(QStringLiteral("\u0001"), QStringLiteral("'"));
      }
    }
    found = glues.insert(locale.name(), glue);
  }
  return *found;
}

}  // namespace

QString monthDay(const QDate& day, bool withYear, bool abbreviated) {
  const QString month = abbreviated ? QStringLiteral("MMM") : QStringLiteral("MMMM");
  // A skeleton only names the wanted fields; ICU decides their order and punctuation. With the
  // year and a short month it is "yMMMd", with "MMM d, yyyy" as the fallback.
  const QString skeleton = (withYear ? QStringLiteral("y") : QString()) + month + u'd';
  const QString fallback = month + (withYear ? QStringLiteral(" d, yyyy") : QStringLiteral(" d"));
  return QLocale().toString(day, qtPattern(skeleton, fallback));
}

QString monthDayAndTime(const QDateTime& at, bool withYear) {
  const QDateTime local = at.toLocalTime();
  // This is a copy, so filling in the placeholders leaves the cached joiner intact.
  QString out = dateTimeGlue();
  // The time first: a month's name holds no "{1}".
  out.replace(QStringLiteral("{0}"), time(local.time()));
  return out.replace(QStringLiteral("{1}"), monthDay(local.date(), withYear, true));
}

QString monthYear(const QDate& day) {
  return QLocale().toString(day, qtPattern(QStringLiteral("yMMMM"), QStringLiteral("MMMM yyyy")));
}

}  // namespace ClockText
