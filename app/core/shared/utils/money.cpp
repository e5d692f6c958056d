/*
 * Keeps an amount as a whole count of minor units and moves it between typed text, plain decimal
 * text and a reader's locale. Money::parse leaves signs and digits to NumberText::read, then
 * applies the currency's decimals and the upper bound in integers. On the way out, toDecimal makes
 * the exact string that format and formatNumber hand to ICU, so no double is involved. The ICU
 * formatters sit in static caches without a lock, so those two methods belong on one thread.
 */
#include "core/shared/utils/money.h"

#include "core/i18n/icu_locale.h"
#include "core/shared/utils/number_text.h"

#include <unicode/formattedvalue.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>

namespace {

constexpr qint64 kMoneyMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMoneyMin = std::numeric_limits<qint64>::min();

// Decides whether format asks ICU for a currency pattern. Any other text is written in front of
// the plain number instead, so "EURO" gives "EURO 12.50".
bool moneyIsCurrencyCode(const QString& code) {
  if (code.size() != 3) return false;
  for (QChar c : code)
    if (c < u'A' || c > u'Z') return false;
  return true;
}

// Building an ICU formatter costs far more than using one: one per
// language, currency and number of decimals, kept for the process (UI thread).
const icu::number::LocalizedNumberFormatter* moneyFormatterFor(const QString& localeName, const QString& code,
                                                               int exponent) {
  // Clearing this cache destroys its formatters, so a returned pointer must be used before the
  // next call that may add an entry.
  static std::unordered_map<std::string, std::unique_ptr<icu::number::LocalizedNumberFormatter>> cache;
  QString name = localeName.isEmpty() ? QStringLiteral("en") : localeName;
  // "de-DE" and "de_DE" share one entry this way.
  name.replace(u'-', u'_');
  // The decimals belong in the key because format asks for 0 of them when it shortens a whole
  // amount, and for the currency's own number otherwise.
  const std::string key = (name + u'|' + code + u'|' + QString::number(exponent)).toStdString();
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  using namespace icu::number;
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string code16 = code.toStdU16String();
  const icu::CurrencyUnit unit(code16.c_str(), status);
  if (U_FAILURE(status)) return nullptr;
  const icu::Locale locale = appIcuLocale(name, true);
  auto formatter = std::make_unique<LocalizedNumberFormatter>(NumberFormatter::withLocale(locale)
                                                                  .unit(unit)
                                                                  .precision(Precision::fixedFraction(exponent))
                                                                  .grouping(UNUM_GROUPING_AUTO));
  // Taken before the move empties `formatter`. The clearing comes before the insertion, so the
  // formatter being returned survives it.
  const LocalizedNumberFormatter* out = formatter.get();
  if (cache.size() > 256) cache.clear();
  cache.emplace(key, std::move(formatter));
  return out;
}

bool moneyHasLeftToRightLetter(QStringView text) {
  for (QChar c : text)
    if (c.direction() == QChar::DirL) return true;
  return false;
}

// Where the currency sign stands in ICU's text, if it has one.
std::optional<std::pair<int, int>> moneySymbolSpan(const icu::number::FormattedNumber& number) {
  UErrorCode status = U_ZERO_ERROR;
  icu::ConstrainedFieldPosition position;
  // Restricts the search to the currency field, so the first hit is the sign. The start is
  // inclusive and the limit exclusive, in UTF-16 units as in QString.
  position.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_CURRENCY_FIELD);
  if (!number.nextPosition(position, status) || U_FAILURE(status)) return std::nullopt;
  return std::make_pair(position.getStart(), position.getLimit());
}

}  // namespace

// Equality compares the code as text, so it is brought to one form here: " gbp" and "GBP" make
// equal amounts for the same minor units.
Money::Money(qint64 minorUnits, const QString& code) : minor(minorUnits), currency(code.trimmed().toUpper()) {}

int Money::exponentOf(const QString& code) { return code.trimmed().compare(u"IRR", Qt::CaseInsensitive) == 0 ? 0 : 2; }

qint64 Money::minorPerMajor(const QString& code) { return exponentOf(code) == 0 ? 1 : 100; }

MoneyParse Money::parse(const QString& text, const QString& code, const QString& localeName) {
  MoneyParse out;
  const auto refuse = [&out](MoneyParseError e) {
    out.error = e;
    return out;
  };
  const NumberText::Reading reading = NumberText::read(localeName, text);
  if (reading.error == NumberText::ReadError::empty) return refuse(MoneyParseError::empty);
  // Tested ahead of the remaining errors, so "-1e9" is reported as signed_ and not as exponent.
  if (reading.signTyped) return refuse(MoneyParseError::signed_);
  switch (reading.error) {
    case NumberText::ReadError::none: break;
    case NumberText::ReadError::empty: return refuse(MoneyParseError::empty);
    case NumberText::ReadError::notFinite: return refuse(MoneyParseError::notFinite);
    case NumberText::ReadError::exponent: return refuse(MoneyParseError::exponent);
    case NumberText::ReadError::grouping: return refuse(MoneyParseError::grouping);
    case NumberText::ReadError::notANumber: return refuse(MoneyParseError::notANumber);
  }
  // An amount has its whole part and, after a decimal sign, its decimals.
  if (reading.whole.isEmpty() || (reading.decimalSign && reading.fraction.isEmpty()))
    return refuse(MoneyParseError::notANumber);
  const int exponent = exponentOf(code);
  if (reading.fraction.size() > exponent) return refuse(MoneyParseError::tooManyDecimals);
  // Leading zeros go first so that the length measures the size. The limit, 10^13, has 14 digits;
  // anything longer is above it, and 14 digits convert without overflow.
  QString digits = reading.whole;
  while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
  if (digits.size() > 14) return refuse(MoneyParseError::tooLarge);
  const qint64 major = digits.toLongLong();
  qint64 fractionMinor = 0;
  // Padded on the right to the currency's decimals: the "5" of "12.5" becomes "50", and the total
  // is 12 * 100 + 50 = 1250.
  if (exponent > 0)
    fractionMinor = (reading.fraction + QString(exponent - reading.fraction.size(), u'0')).toLongLong();
  // Exactly 10^13 major units pass, one minor unit more does not. The product below then stays
  // within 10^15, well inside qint64.
  if (major > maxMajor || (major == maxMajor && fractionMinor > 0)) return refuse(MoneyParseError::tooLarge);
  out.value = Money(major * minorPerMajor(code) + fractionMinor, code);
  return out;
}

QString Money::toDecimal() const {
  const int exponent = exponentOf(currency);
  // The magnitude as an unsigned number: the smallest qint64 has no positive twin.
  const quint64 magnitude = minor < 0 ? 0 - static_cast<quint64>(minor) : static_cast<quint64>(minor);
  QString out = minor < 0 ? QStringLiteral("-") : QString();
  if (exponent == 0) return out + QString::number(magnitude);
  out += QString::number(magnitude / 100) + u'.';
  const quint64 cents = magnitude % 100;
  // Without this zero, 1205 would come out as "12.5" instead of "12.05".
  if (cents < 10) out += u'0';
  return out + QString::number(cents);
}

QString Money::format(const QString& localeName, bool wholeWithoutFraction) const {
  QString decimal = toDecimal();
  int exponent = exponentOf(currency);
  // 1000 minor units of GBP are "10.00": dropping two decimals and the point leaves "10", and an
  // exponent of 0 makes the formatter show no decimals either. 1050 is not a multiple of 100 and
  // keeps both.
  if (wholeWithoutFraction && exponent > 0 && minor % minorPerMajor(currency) == 0) {
    decimal = decimal.left(decimal.size() - exponent - 1);
    exponent = 0;
  }
  if (!moneyIsCurrencyCode(currency)) return currency.isEmpty() ? decimal : currency + u' ' + decimal;
  const icu::number::LocalizedNumberFormatter* formatter = moneyFormatterFor(localeName, currency, exponent);
  // When ICU fails, here or below, the amount still shows, as its code and the plain decimal.
  if (!formatter) return currency + u' ' + decimal;
  UErrorCode status = U_ZERO_ERROR;
  const std::string digits = decimal.toStdString();
  // The decimal string keeps every digit of a qint64, which a double could not for large amounts.
  const icu::number::FormattedNumber number = formatter->formatDecimal(icu::StringPiece(digits.c_str()), status);
  const icu::UnicodeString text = number.toString(status);
  if (U_FAILURE(status)) return currency + u' ' + decimal;
  QString out(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
  // In a right-to-left language a sign written in Latin letters ("UK£",
  // "US$") is a left-to-right island: left in the line, its letters would
  // take the figures' side and its "£" the other ("£UK 4.99"). Isolated, it
  // reads as written and stands where the language's pattern puts it.
  if (appIcuLocale(localeName, true).isRightToLeft()) {
    if (const auto span = moneySymbolSpan(number)) {
      const auto [start, limit] = *span;
      if (moneyHasLeftToRightLetter(QStringView(out).mid(start, limit - start))) {
        // The closing mark goes in first: inserting at `start` would move `limit` by one. Both are
        // positions in ICU's text, so nothing may change the length of `out` before this.
        out.insert(limit, QChar(0x2069));
        out.insert(start, QChar(0x2066));
      }
    }
  }
  // ICU joins a code and its number with a no-break space; the app writes a plain one.
  out.replace(QChar(0x00A0), u' ');
  out.replace(QChar(0x202F), u' ');
  return out;
}

QString Money::formatNumber(const QString& localeName) const {
  // The sign is dropped before formatting, so -1234 and 1234 both give "12.34" in English.
  const QString decimal = magnitude().toDecimal();
  const int exponent = exponentOf(currency);
  static std::unordered_map<std::string, std::unique_ptr<icu::number::LocalizedNumberFormatter>> plain;
  QString name = localeName.isEmpty() ? QStringLiteral("en") : localeName;
  name.replace(u'-', u'_');
  // No currency in the key, since this formatter has no unit: GBP and EUR share an entry, IRR has
  // its own for 0 decimals.
  const std::string key = (name + u'|' + QString::number(exponent)).toStdString();
  auto it = plain.find(key);
  if (it == plain.end()) {
    using namespace icu::number;
    // Cleared before the insertion, so `it` points at a live entry when it is used below.
    if (plain.size() > 64) plain.clear();
    it = plain
             .emplace(key, std::make_unique<LocalizedNumberFormatter>(
                               NumberFormatter::withLocale(appIcuLocale(name, true))
                                   .precision(Precision::fixedFraction(exponent))
                                   .grouping(UNUM_GROUPING_AUTO)))
             .first;
  }
  UErrorCode status = U_ZERO_ERROR;
  const std::string digits = decimal.toStdString();
  const icu::UnicodeString text = it->second->formatDecimal(icu::StringPiece(digits.c_str()), status).toString(status);
  if (U_FAILURE(status)) return decimal;
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

Money Money::magnitude() const {
  if (minor >= 0) return *this;
  // Negating the smallest qint64 would overflow, so it becomes the largest one, a single unit
  // short of its true size.
  return Money(minor == kMoneyMin ? kMoneyMax : -minor, currency);
}

qint64 Money::saturatingAdd(qint64 a, qint64 b) {
  qint64 r = 0;
  // A sum can overflow only when both terms have the same sign, so the sign of `b` alone tells
  // which end was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMoneyMax : kMoneyMin;
  return r;
}

qint64 Money::saturatingMul(qint64 a, qint64 b) {
  qint64 r = 0;
  // Equal signs mean a positive product, so the upper end; a zero factor never overflows and does
  // not get here.
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) == (b < 0) ? kMoneyMax : kMoneyMin;
  return r;
}

// The result takes this amount's currency; the other's is not compared.
Money Money::plus(const Money& other) const { return Money(saturatingAdd(minor, other.minor), currency); }

QString formatMoney(qint64 amountMinor, const QString& code, const QString& localeName) {
  return Money(amountMinor, code).format(localeName);
}
