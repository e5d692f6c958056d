#pragma once

// An amount of money as whole minor units of an ISO 4217 currency. Rials
// (IRR) have no minor unit; every other currency counts 100 to the major
// unit. Parsing is exact (no rounding, no floating point) and sums
// saturate instead of wrapping.

#include <QString>
#include <QtGlobal>

#include <optional>

enum class MoneyParseError {
  none,
  empty,              // nothing but white space
  signed_,            // a leading "+" or "-"
  exponent,           // "1e9"
  notFinite,          // "inf", "nan"
  grouping,           // a thousands separator out of place: "1,00" in English, "1.5" in German
  notANumber,         // any other character, two decimal signs, a lone "." or ",5"
  tooManyDecimals,    // more fraction digits than the currency has
  tooLarge,           // more than 10^13 major units
};

struct MoneyParse;

struct Money {
  static constexpr qint64 maxMajor = 10'000'000'000'000;  // 10^13

  qint64 minor = 0;
  QString currency;  // upper case

  Money() = default;
  Money(qint64 minorUnits, const QString& code);

  // Decimal places of a currency: 0 for IRR, 2 for every other code.
  static int exponentOf(const QString& code);
  static qint64 minorPerMajor(const QString& code);

  // A decimal text in major units as a reader of `localeName` writes it
  // ("1.234,50" in German, "۱۲٫۵" in Persian; empty is English): digits,
  // thousands separators between groups of three, at most one decimal sign
  // and no more fraction digits than the currency has; white space around
  // is ignored.
  static MoneyParse parse(const QString& text, const QString& code, const QString& localeName = {});

  // "12.50", "-0.05", "12345" (IRR): no grouping, always the currency's
  // number of decimals.
  QString toDecimal() const;
  // The amount in the conventions of `localeName` ("en", "de_DE", "fa"...)
  // through ICU's currency formatter, with the currency's decimals. In a
  // right-to-left language a sign in Latin letters is isolated (U+2066 …
  // U+2069), so "‏4.99 UK£" shows its sign whole beside its figures.
  // `wholeWithoutFraction`: a whole amount without its zero decimals ("£10").
  QString format(const QString& localeName, bool wholeWithoutFraction = false) const;
  // The number alone, without sign or currency, in the digits and grouping
  // of `localeName`, with the currency's decimals ("12.34", "123,456").
  QString formatNumber(const QString& localeName) const;
  // Without the sign: what "will be credited back" shows.
  Money magnitude() const;

  static qint64 saturatingAdd(qint64 a, qint64 b);
  static qint64 saturatingMul(qint64 a, qint64 b);
  Money plus(const Money& other) const;  // same currency assumed

  bool operator==(const Money& other) const = default;
};

struct MoneyParse {
  std::optional<Money> value;
  MoneyParseError error = MoneyParseError::none;
  bool ok() const { return value.has_value(); }
};

// `amountMinor` of `code` in the conventions of `localeName`.
QString formatMoney(qint64 amountMinor, const QString& code, const QString& localeName);
