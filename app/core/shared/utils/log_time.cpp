#include "core/shared/utils/log_time.h"

#include <QRegularExpression>

namespace {

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

std::optional<LogTime> LogTime::parse(const QString& raw) {
  // Date, time to the minute at least, any fraction, then an optional zone.
  static const QRegularExpression pattern(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = pattern.match(raw.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
  const int micros = fraction.toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(),
                   micros / 1000);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  LogTime out;
  out.microsPart = micros % 1000;
  const QString zone = m.captured(8);
  if (zone.isEmpty()) {
    out.at = QDateTime(date, time);  // local time
  } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
    out.at = QDateTime(date, time, Qt::UTC);
  } else {
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    out.at = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60))
                 .toUTC();
  }
  if (!out.at.isValid()) return std::nullopt;
  return out;
}

namespace LogTimeText {

QString full(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return {};
  const QDateTime local = time->toLocalTime();
  return QStringLiteral("%1 %2:%3:%4").arg(day(local), two(local.time().hour()), two(local.time().minute()),
                                           two(local.time().second()));
}

QString brief(const QDateTime& time) {
  return QStringLiteral("%1-%2 %3:%4")
      .arg(two(time.date().month()), two(time.date().day()), two(time.time().hour()), two(time.time().minute()));
}

QString day(const QDateTime& time) {
  const QDate d = time.toLocalTime().date();
  return QStringLiteral("%1-%2-%3").arg(QString::number(d.year()), two(d.month()), two(d.day()));
}

QString withFraction(const LogTime& time) {
  const QDateTime local = time.at.toLocalTime();
  QString text = full(local) + QLatin1Char('.') + QStringLiteral("%1").arg(local.time().msec(), 3, 10, QLatin1Char('0'));
  if (time.microsPart != 0) text += QStringLiteral("%1").arg(time.microsPart, 3, 10, QLatin1Char('0'));
  return text;
}

QString utcIso(const LogTime& time) {
  const QDateTime utc = time.at.toUTC();
  QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (time.microsPart != 0) text += QStringLiteral("%1").arg(time.microsPart, 3, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

}  // namespace LogTimeText
