#pragma once

// Numbers as a reader of the language writes them, in its digits (the
// catalogue's: Persian digits in Persian, Western digits elsewhere, Arabic
// included): a count grouped the language's way, a large count in its short
// form ("12K", "1,2 Mio.", "۱۲ هزار"), and a number with a fixed count of
// decimals ("2.4", "2,4", "۲٫۴"); and a number the reader typed, read the
// same way back.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace NumberText {

// `localeName` is a catalogue's name ("de", "fa", "zh_Hans"); empty is English.
QString grouped(const QString& localeName, qint64 value);
// Whether the language writes a large count's short form in its own words
// ("۱٫۵ هزار", "1.5 ألف"): Arabic and Persian. The languages in Latin or
// Chinese script keep the house's "1.5k" and "2.5M", as their texts do.
bool writesShortNumbersInWords(const QString& localeName);
// The language's own short form, as ICU writes it: "7.2K" in English,
// "۷٫۲ هزار" in Persian.
QString compact(const QString& localeName, double value);
// Not grouped: a measurement beside its unit ("1500 W").
QString decimal(const QString& localeName, double value, int fractionDigits);

// A number already written in the C form ("-12.5", "30.0"), each sign and
// digit put in the language's ("-12,5", "۳۰٫۰"), nothing added or dropped.
QString written(const QString& localeName, const QString& cNumber);

enum class ReadError {
  none,
  empty,       // nothing but white space
  notANumber,  // a letter or sign the language does not write in numbers, two decimal signs
  grouping,    // a thousands separator out of place: "1.5" in German, "12,34,5"
  exponent,    // "1e9"
  notFinite,   // "inf", "nan"
};

// A number as the user typed it, in the language's decimal sign and
// grouping (any of them standing for the language's: the typed grouping
// must part whole thousands), with its digits (Western, Persian or Arabic
// ones, full-width ones) taken as the digits they are.
struct Reading {
  ReadError error = ReadError::none;
  bool signTyped = false;  // "+" or "-" before the digits
  bool negative = false;
  bool decimalSign = false;  // a decimal sign was typed, even with nothing after it
  QString whole;             // ASCII digits before the decimal sign, as typed (may be empty: ",5")
  QString fraction;          // ASCII digits after it
  bool ok() const { return error == ReadError::none; }
  // The number in the form "-1234.5" ("0" for an empty whole part).
  QString canonical() const;
  double value() const;
  // The number when it is whole and fits.
  std::optional<qint64> wholeValue() const;
};

Reading read(const QString& localeName, const QString& text);

}  // namespace NumberText
