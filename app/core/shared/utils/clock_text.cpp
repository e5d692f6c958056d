#include "core/shared/utils/clock_text.h"

#include "core/i18n/medium_date.h"
#include "core/shared/utils/utc_time.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>
#include <optional>

namespace ClockText {

QString time(const QTime& time) {
  // Some short forms carry seconds, which a time of day shown here has not.
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  format.remove(QStringLiteral(":ss"));
  return QLocale().toString(time, format);
}

QString dateTime(const QDateTime& at) {
  const QDateTime local = at.toLocalTime();
  return QLocale().toString(local.date(), QLocale::ShortFormat) + u' ' + time(local.time());
}

QString day(const QDate& day) { return MediumDate::format(day); }

QString backendDay(const QString& text, const QString& unreadable) {
  const std::optional<QDateTime> at = UtcTime::parse(text);
  if (!at) return unreadable;
  // A date alone names a day, not its midnight in UTC.
  const QString trimmed = text.trimmed();
  if (!trimmed.contains(u'T') && !trimmed.contains(u' ')) return day(at->date());
  return day(at->toLocalTime().date());
}

QString monthDay(const QDate& day, bool withYear, bool abbreviated) {
  // The language's own pattern for these fields, as ICU knows it, cached per
  // language; its standalone month (L) is the month Qt writes (M).
  static QHash<QString, QString> patterns;
  const QLocale locale;
  const QString month = abbreviated ? QStringLiteral("MMM") : QStringLiteral("MMMM");
  const QString skeleton = (withYear ? QStringLiteral("y") : QString()) + month + u'd';
  const QString key = locale.name() + u'|' + skeleton;
  auto found = patterns.find(key);
  if (found == patterns.end()) {
    QString pattern = month + (withYear ? QStringLiteral(" d, yyyy") : QStringLiteral(" d"));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_SUCCESS(status) && generator) {
      const icu::UnicodeString best =
          generator->getBestPattern(icu::UnicodeString(skeleton.toLatin1().constData()), status);
      if (U_SUCCESS(status) && best.length() > 0) {
        pattern = QString(reinterpret_cast<const QChar*>(best.getBuffer()), best.length());
        pattern.replace(u'L', u'M');
        // A lone "y" is the whole year in ICU's patterns, "yyyy" in Qt's.
        pattern.replace(QRegularExpression(QStringLiteral("(?<!y)y(?!y)")), QStringLiteral("yyyy"));
      }
    }
    found = patterns.insert(key, pattern);
  }
  return locale.toString(day, *found);
}

}  // namespace ClockText
