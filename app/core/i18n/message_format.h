#pragma once

// Filling of catalogue templates: argument insertion, plural and select
// choice, and the two locale number formats.
//
// Numbers are written in the digits of the language, the same ones the
// locale's number format uses: Persian texts in Persian digits, every other
// built-in catalogue (Arabic included) in ASCII digits. A number argument
// inserted by {1} follows that rule too; text arguments are left as given.
//
// Template syntax: {1} inserts argument 1 in its text form; {1, decimal} and
// {1, decimal1} format it with the locale's decimal pattern (at most three, or
// exactly one, fraction digits); {1, plural, one{..} other{..}} and
// {1, select, a{..} other{..}} choose a form; a backslash escapes "{", "}" and
// itself.

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

namespace MessageFormat {

// The ordinary text form of a value: integers in plain decimal, doubles in
// their shortest round-trip form with ".0" for whole values, texts unchanged.
QString textForm(const QVariant& value);

// CLDR cardinal category ("zero", "one", "two", "few", "many", "other") of a
// whole count under `localeName` ("zh_Hans" takes the Chinese rule).
QString pluralCategory(const QString& localeName, qint64 count);

// Of the forms given, the one for `count`: exact 0, 1 and 2 first, then the
// category, falling back as CLDR prescribes (two to few, everything to other).
// Returns the index into `forms`, or -1 when even "other" is missing.
qsizetype choosePluralForm(const QString& localeName, qint64 count, const QStringList& forms);

// The form whose name equals `value`, else the part of `value` after its last
// ".", else "other"; -1 when none fits.
qsizetype chooseSelectForm(const QString& value, const QStringList& forms);

// The locale's decimal format ("#,##0.###", grouping from four digits).
QString formatDecimal(const QString& localeName, double value, bool oneFractionDigit = false);

// `text` with its ASCII digits in the language's digits (and, between
// digits, "." as the language's decimal separator); unchanged where the
// language writes ASCII digits.
QString localDigits(const QString& localeName, QStringView text);

// A whole number as the catalogue writes one: plain decimal, no grouping.
QString formatInteger(const QString& localeName, qint64 value);

// A whole percentage, "13%" ("۱۳٪" in Persian).
QString formatPercent(const QString& localeName, qint64 value);

// `text` isolated as left to right (U+2066 … U+2069), for dates and times
// written with "-" and ":" that a right-to-left line would otherwise turn
// around ("2027-01-06" shown as "06-01-2027").
QString leftToRight(const QString& text);

QString format(QStringView pattern, const QVariantList& args, const QString& localeName);

}  // namespace MessageFormat
