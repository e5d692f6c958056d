/*
 * Reads numbers as a person types them in a given language and writes them in that language's
 * form. read cleans the text and, with the signs from signsOf, sorts its digits into a whole part
 * and a fraction in ASCII; the Reading then converts them on request. Writing goes through
 * formatted and an ICU formatter from formatterFor, except in written, which swaps the signs of a
 * finished number. Both caches are static and without a lock, so these functions belong on one
 * thread.
 */
#include "core/shared/utils/number_text.h"

#include "core/i18n/icu_locale.h"

#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace NumberText {

namespace {

// fixed0 to fixed3 must stay consecutive and in this order: decimal adds the number of digits to
// fixed0, and formatterFor subtracts fixed0 to get it back.
enum class Form { grouped, compact, fixed0, fixed1, fixed2, fixed3 };

// One formatter per language and form; the texts are built on the UI thread.
const icu::number::LocalizedNumberFormatter& formatterFor(const QString& localeName, Form form) {
  // The shared pointers keep each formatter at its address when the hash grows, and nothing is
  // removed, so returned references stay valid.
  static QHash<QString, std::shared_ptr<icu::number::LocalizedNumberFormatter>> cache;
  const QString key = localeName + u'|' + QString::number(static_cast<int>(form));
  auto found = cache.find(key);
  if (found == cache.end()) {
    using namespace icu::number;
    UnlocalizedNumberFormatter format = NumberFormatter::with().grouping(UNUM_GROUPING_AUTO);
    switch (form) {
      case Form::grouped: format = format.precision(Precision::integer()); break;
      case Form::compact: format = format.notation(Notation::compactShort()); break;
      // For fixed2 the difference below is 2, so 0.125 is written as 0.13.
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
  // If ICU fails, the figure still appears, in Qt's plain form.
  if (U_FAILURE(status)) return QString::number(value);
  QString out(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
  return out;
}

// The signs a reader of the language writes in a number: its decimal sign
// and thousands separator as ICU knows them, in the compatibility form a
// keyboard types (a narrow no-break space is a space).
struct Signs {
  // A set of accepted characters, like `grouping`: read tests each typed character with contains,
  // so a string of two means either one will do.
  QString decimal;
  QString grouping;
  // How the language writes them, for `written`.
  QString shownDecimal = QStringLiteral(".");
  QString shownMinus = QStringLiteral("-");
  char16_t zero = u'0';
};

QString symbol(const icu::DecimalFormatSymbols& symbols, icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
  const icu::UnicodeString& text = symbols.getConstSymbol(which);
  // read puts the typed text through the same normalization, so the two sides can be compared
  // character by character.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length())
      .normalized(QString::NormalizationForm_KC);
}

// The result refers into the hash, where a later insertion may move it, so it must not be held
// across a call for another language.
const Signs& signsOf(const QString& localeName) {
  static QHash<QString, Signs> cache;
  auto found = cache.find(localeName);
  if (found != cache.end()) return *found;
  Signs signs;
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(appIcuLocale(localeName, true), status);
  if (U_SUCCESS(status)) {
    signs.decimal = symbol(symbols, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    signs.grouping = symbol(symbols, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    const auto raw = [&symbols](icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
      const icu::UnicodeString& text = symbols.getConstSymbol(which);
      return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    };
    if (!raw(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).isEmpty())
      signs.shownDecimal = raw(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (!raw(icu::DecimalFormatSymbols::kMinusSignSymbol).isEmpty())
      signs.shownMinus = raw(icu::DecimalFormatSymbols::kMinusSignSymbol);
    const QString zero = raw(icu::DecimalFormatSymbols::kZeroDigitSymbol);
    // written adds a digit's value to this character, so it must be one UTF-16 unit worth zero;
    // otherwise the ASCII zero stays.
    if (zero.size() == 1 && zero.front().digitValue() == 0) signs.zero = zero.front().unicode();
  }
  // Also covers a failure in ICU: both strings are then still empty and get the English signs. The
  // length checks have to come before the further signs are appended below.
  if (signs.decimal.size() != 1) signs.decimal = QStringLiteral(".");
  if (signs.grouping.size() != 1) signs.grouping = QStringLiteral(",");
  // The Arabic-script signs and their Latin twins: a Persian or Arabic
  // reader types either, and neither can mean the other's role there.
  const QString language = localeName.left(2).toLower();
  // Only the accepted signs widen here; shownDecimal stays as ICU gave it.
  if (language == u"fa" || language == u"ar") {
    signs.decimal = QStringLiteral(".\u066B");
    signs.grouping = QStringLiteral(",\u066C");
  }
  // Anywhere, a space parts thousands.
  signs.grouping += u' ';
  return *cache.insert(localeName, signs);
}

bool isBidiControl(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

}  // namespace

QString written(const QString& localeName, const QString& cNumber) {
  const Signs& signs = signsOf(localeName);
  QString out;
  out.reserve(cNumber.size() + 2);
  for (QChar c : cNumber) {
    // The digits of a script follow its zero in order: with a zero at U+06F0, "5" becomes U+06F5.
    if (c >= u'0' && c <= u'9') out += QChar(char16_t(signs.zero + (c.unicode() - u'0')));
    else if (c == u'.') out += signs.shownDecimal;
    else if (c == u'-') out += signs.shownMinus;
    else out += c;
  }
  return out;
}

QString Reading::canonical() const {
  QString out = negative ? QStringLiteral("-") : QString();
  // Typed as ".5" the whole part is empty, and the result is "0.5". Leading zeros of a typed whole
  // part are kept.
  out += whole.isEmpty() ? QStringLiteral("0") : whole;
  if (!fraction.isEmpty()) out += u'.' + fraction;
  return out;
}

double Reading::value() const {
  // A refused reading may hold digits gathered before the error, so it gives NaN and not a partial
  // number.
  if (!ok()) return std::numeric_limits<double>::quiet_NaN();
  bool fine = false;
  const double v = canonical().toDouble(&fine);
  return fine ? v : std::numeric_limits<double>::quiet_NaN();
}

std::optional<qint64> Reading::wholeValue() const {
  if (!ok() || whole.isEmpty()) return std::nullopt;
  // Zeros after the decimal sign do no harm: "12.00" gives 12, "12.5" gives nullopt.
  if (std::any_of(fraction.begin(), fraction.end(), [](QChar c) { return c != u'0'; })) return std::nullopt;
  QString digits = whole;
  while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
  // The largest qint64 has 19 digits, so with at most 18 neither the conversion nor the negation
  // can overflow.
  if (digits.size() > 18) return std::nullopt;
  const qint64 v = digits.toLongLong();
  return negative ? -v : v;
}

Reading read(const QString& localeName, const QString& text) {
  Reading out;
  const auto refuse = [&out](ReadError error) {
    out.error = error;
    return out;
  };
  // Full-width digits and signs become their ASCII forms; marks that only
  // steer the direction of a line carry nothing.
  QString s = text.normalized(QString::NormalizationForm_KC);
  // Must come before the trimming and the sign test: a direction mark in front of "-5" would
  // otherwise hide the minus.
  s.removeIf(isBidiControl);
  s = s.trimmed();
  if (s.isEmpty()) return refuse(ReadError::empty);
  if (s.front() == u'-' || s.front() == QChar(0x2212) || s.front() == u'+') {
    // Stays set when a later step refuses the text; Money::parse relies on this to report the sign
    // first.
    out.signTyped = true;
    out.negative = s.front() != u'+';
    s.remove(0, 1);
  }
  const QString lower = s.toLower();
  // Checked once the sign is gone, so "-inf" counts as notFinite too. A lone "-" leaves nothing
  // and is refused on the next line.
  if (lower.startsWith(u"inf") || lower.startsWith(u"nan") || lower == u"\u221E") return refuse(ReadError::notFinite);
  if (s.isEmpty()) return refuse(ReadError::notANumber);
  const Signs& signs = signsOf(localeName);
  // Starts with one empty group, so groups.last() is valid from the first character on.
  QStringList groups{QString()};
  bool grouped = false;
  bool exponent = false;
  for (QChar c : s) {
    if (c.isDigit()) {
      // digitValue maps a digit of any script to 0 to 9, so what is stored is ASCII whatever was
      // typed.
      const QChar digit(u'0' + c.digitValue());
      if (out.decimalSign) out.fraction += digit;
      else groups.last() += digit;
    } else if (signs.decimal.contains(c)) {
      if (out.decimalSign) return refuse(ReadError::notANumber);
      out.decimalSign = true;
    } else if (signs.grouping.contains(c) || c.isSpace()) {
      // A separator after the decimal sign, first or doubled parts nothing.
      if (out.decimalSign || groups.last().isEmpty()) return refuse(ReadError::grouping);
      grouped = true;
      groups.append(QString());
    } else if (c == u'e' || c == u'E') {
      // Only noted, so that a stray character further on still wins: "1e9" ends as exponent, "1ex"
      // as notANumber.
      exponent = true;
    } else {
      return refuse(ReadError::notANumber);
    }
  }
  if (exponent) return refuse(ReadError::exponent);
  if (grouped) {
    // In German "1.234,5" has the groups "1" and "234" and passes as 1234 and 5. "1.5" fails
    // because its second group has one digit, and "1234.567" because its first has four.
    if (groups.first().size() > 3) return refuse(ReadError::grouping);
    for (qsizetype i = 1; i < groups.size(); ++i)
      if (groups.at(i).size() != 3) return refuse(ReadError::grouping);
  }
  out.whole = groups.join(QString());
  // A decimal sign with no digit on either side ends here.
  if (out.whole.isEmpty() && out.fraction.isEmpty()) return refuse(ReadError::notANumber);
  return out;
}

QString grouped(const QString& localeName, qint64 value) {
  return formatted(localeName, Form::grouped, static_cast<double>(value));
}

bool writesShortNumbersInWords(const QString& localeName) {
  // The language alone decides, so "fa" and "fa_IR" answer alike.
  const QString language = localeName.left(2).toLower();
  return language == u"ar" || language == u"fa";
}

QString compact(const QString& localeName, double value) {
  return formatted(localeName, Form::compact, value);
}

QString decimal(const QString& localeName, double value, int fractionDigits) {
  // The clamp keeps the sum below inside the enum: a request for 5 decimals gives fixed3, a
  // negative one fixed0.
  const int digits = std::clamp(fractionDigits, 0, 3);
  return formatted(localeName, static_cast<Form>(static_cast<int>(Form::fixed0) + digits), value);
}

}  // namespace NumberText
