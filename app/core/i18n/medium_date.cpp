#include "core/i18n/medium_date.h"

#include "core/i18n/icu_locale.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace MediumDate {

namespace {

// One formatter per locale name; ICU's formatters are costly to make and a
// list of hits formats hundreds of dates.
icu::DateFormat* mediumFormatterFor(const QString& name) {
  static QHash<QString, std::shared_ptr<icu::DateFormat>> formatters;
  auto found = formatters.find(name);
  if (found == formatters.end()) {
    // In the digits the language's numbers are written in, and in the
    // calendar of the app's other dates (Persian would take its own).
    icu::Locale icuLocale = appIcuLocale(name, true);
    UErrorCode keyStatus = U_ZERO_ERROR;
    icuLocale.setKeywordValue("calendar", "gregorian", keyStatus);
    std::shared_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale));
    // The day is given as its midnight in UTC, so the formatter reads it in UTC.
    if (formatter) formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    found = formatters.insert(name, formatter);
  }
  return found->get();
}

}  // namespace

QString format(const QDate& day, const QLocale& locale) {
  if (!day.isValid()) return {};
  static QMutex guard;
  const QMutexLocker lock(&guard);
  icu::DateFormat* formatter = mediumFormatterFor(locale.name());
  if (!formatter) return locale.toString(day, QLocale::ShortFormat);
  const UDate at = static_cast<UDate>(QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
  icu::UnicodeString text;
  formatter->format(at, text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString format(const QDateTime& at, const QLocale& locale) {
  if (!at.isValid()) return {};
  return format(at.toLocalTime().date(), locale);
}

}  // namespace MediumDate
