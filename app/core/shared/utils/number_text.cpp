#include "core/shared/utils/number_text.h"

#include "core/i18n/icu_locale.h"

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <QHash>

#include <algorithm>
#include <memory>

namespace NumberText {

namespace {

enum class Form { grouped, compact, fixed0, fixed1, fixed2, fixed3 };

// One formatter per language and form; the texts are built on the UI thread.
const icu::number::LocalizedNumberFormatter& formatterFor(const QString& localeName, Form form) {
  static QHash<QString, std::shared_ptr<icu::number::LocalizedNumberFormatter>> cache;
  const QString key = localeName + u'|' + QString::number(static_cast<int>(form));
  auto found = cache.find(key);
  if (found == cache.end()) {
    using namespace icu::number;
    UnlocalizedNumberFormatter format = NumberFormatter::with().grouping(UNUM_GROUPING_AUTO);
    switch (form) {
      case Form::grouped: format = format.precision(Precision::integer()); break;
      case Form::compact: format = format.notation(Notation::compactShort()); break;
      default:
        // Halves away from zero, as the figures a person rounds.
        format = format.grouping(UNUM_GROUPING_OFF)
                     .roundingMode(UNUM_ROUND_HALFUP)
                     .precision(Precision::fixedFraction(static_cast<int>(form) - static_cast<int>(Form::fixed0)));
        break;
    }
    found = cache.insert(key, std::make_shared<LocalizedNumberFormatter>(format.locale(appIcuLocale(localeName, true))));
  }
  return **found;
}

QString formatted(const QString& localeName, Form form, double value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatterFor(localeName, form).formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return QString::number(value);
  QString out(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
  return out;
}

}  // namespace

QString grouped(const QString& localeName, qint64 value) {
  return formatted(localeName, Form::grouped, static_cast<double>(value));
}

bool writesShortNumbersInWords(const QString& localeName) {
  const QString language = localeName.left(2).toLower();
  return language == u"ar" || language == u"fa";
}

QString compact(const QString& localeName, double value) {
  return formatted(localeName, Form::compact, value);
}

QString decimal(const QString& localeName, double value, int fractionDigits) {
  const int digits = std::clamp(fractionDigits, 0, 3);
  return formatted(localeName, static_cast<Form>(static_cast<int>(Form::fixed0) + digits), value);
}

}  // namespace NumberText
