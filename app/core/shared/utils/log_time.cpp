/*
 * Turns the text of a log timestamp into an instant plus leftover microseconds, and writes such
 * times back for the screens or as UTC text. LogTime::parse walks the text once with a single
 * cursor and refuses whatever does not fit or is left over. QDateTime holds no more than
 * milliseconds, so the last three digits travel beside it in microsPart; withFraction and utcIso
 * join the two again.
 */
#include "core/shared/utils/log_time.h"

#include "core/i18n/message_format.h"
#include "core/shared/utils/clock_text.h"

#include <QLocale>

std::optional<LogTime> LogTime::parse(const QString& raw) {
  // Date, a "T" or a blank, the time to the minute at least, any fraction
  // of a second, then an optional "Z" or offset. Read by hand: a month of
  // one sensor is a hundred thousand dates and more.
  QStringView text = QStringView(raw).trimmed();
  // The cursor both lambdas share. Each moves it only on success, so after a failed take another
  // character can be tried at the same place.
  qsizetype i = 0;
  const auto digits = [&](int count, int& out) {
    if (i + count > text.size()) return false;
    int v = 0;
    for (int k = 0; k < count; ++k) {
      const char16_t c = text[i + k].unicode();
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    i += count;
    out = v;
    return true;
  };
  const auto take = [&](char16_t c) {
    if (i < text.size() && text[i].unicode() == c) {
      ++i;
      return true;
    }
    return false;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(4, year) || !take(u'-') || !digits(2, month) || !take(u'-') || !digits(2, day)) return std::nullopt;
  if (!take(u'T') && !take(u't') && !take(u' ')) return std::nullopt;
  if (!digits(2, hour) || !take(u':') || !digits(2, minute)) return std::nullopt;
  int micros = 0;
  if (take(u':')) {
    if (!digits(2, second)) return std::nullopt;
    if (take(u'.') || take(u',')) {
      // The first six digits count and further ones are read but dropped: ".25" gives 200000 +
      // 50000, so 250 ms and microsPart 0; ".1234567" gives 123 ms and microsPart 456.
      int scale = 100000;
      qsizetype counted = 0;
      // isDigit also accepts digits of other scripts; the bound of 128 keeps to ASCII, where
      // subtracting '0' gives the digit.
      while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        if (scale > 0) {
          micros += (text[i].unicode() - u'0') * scale;
          scale /= 10;
        }
        ++i;
        ++counted;
      }
      if (counted == 0) return std::nullopt;
    }
  }
  // The ranges are checked by Qt's types: February 30 or hour 24 passes the digit reading and is
  // refused here.
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, micros / 1000);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  LogTime out;
  out.microsPart = micros % 1000;
  if (i == text.size()) {
    out.at = QDateTime(date, time);  // no zone: local time
  } else if ((text[i] == u'Z' || text[i] == u'z') && i + 1 == text.size()) {
    out.at = QDateTime(date, time, Qt::UTC);
  } else if (text[i] == u'+' || text[i] == u'-') {
    const int sign = text[i] == u'-' ? -1 : 1;
    ++i;
    int hours = 0, minutes = 0;
    if (!digits(2, hours)) return std::nullopt;
    if (i < text.size()) {
      // Colon and minutes are both optional, so "+02", "+0230" and "+02:30" are read, while "+02:"
      // is refused.
      take(u':');
      if (!digits(2, minutes)) return std::nullopt;
    }
    if (i != text.size() || hours > 23 || minutes > 59) return std::nullopt;
    // The offset tells how far the written time is ahead of UTC: 08:30 with "+02:00" is 7200
    // seconds ahead and is kept as 06:30 UTC.
    out.at = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60)).toUTC();
  } else {
    return std::nullopt;
  }
  if (!out.at.isValid()) return std::nullopt;
  return out;
}

namespace LogTimeText {

QString full(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return {};
  return ClockText::dateTimeWithSeconds(*time);
}

QString brief(const QDateTime& time) {
  return ClockText::monthDay(time.date(), false, true) + u' ' + ClockText::time(time.time());
}

QString day(const QDateTime& time) { return ClockText::day(time.toLocalTime().date()); }

QString withFraction(const LogTime& time) {
  const QDateTime local = time.at.toLocalTime();
  // The seconds carry their fraction, in the language's decimal sign.
  const QLocale locale;
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // A short time pattern may lack seconds; they are added behind the minutes so that the
  // replacement below finds an "ss" to hang the fraction on.
  if (!format.contains(QStringLiteral("ss"))) format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  QString fraction = QStringLiteral("%1").arg(local.time().msec(), 3, 10, QLatin1Char('0'));
  if (time.microsPart != 0) fraction += QStringLiteral("%1").arg(time.microsPart, 3, 10, QLatin1Char('0'));
  // A quoted part keeps its digits: these are written in the language's.
  fraction = MessageFormat::localDigits(locale.name(), fraction);
  // The quotes make the fraction literal text within the pattern: with "." and 250 ms, "ss"
  // becomes "ss'.250'".
  format.replace(QStringLiteral("ss"), QStringLiteral("ss'") + locale.decimalPoint() + fraction + u'\'');
  return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + locale.toString(local.time(), format);
}

QString utcIso(const LogTime& time) {
  const QDateTime utc = time.at.toUTC();
  QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // The zero padding keeps the place value: 250 ms and 7 microseconds give ".250007".
  if (time.microsPart != 0) text += QStringLiteral("%1").arg(time.microsPart, 3, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

}  // namespace LogTimeText
