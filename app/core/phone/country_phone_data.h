#pragma once

// The built-in country table of the phone-number code: one row per region
// that libphonenumber supports, ordered by English name (accents and case
// ignored). The rows are generated into country_phone_data.g.cpp as JSON and
// read once, at first use.

#include <QList>
#include <QString>
#include <QStringList>

struct PhoneFormatRule {
  QString pattern;             // one capture group per displayed block
  QString format;              // "$1 $2 $3"
  QString nationalPrefixRule;  // "0$1", or empty
  QStringList leadingDigits;   // coarse to fine; the last one decides; empty means any
};

struct PhoneCountry {
  QString iso;  // ISO 3166-1 alpha-2, upper case
  QString name;
  QString dialCode;  // without "+"
  bool isMainForCode = false;
  QString flag;
  QString trunkPrefix;
  QString nationalPattern;
  QList<int> nationalLengths;
  QString mobilePattern;  // empty: every valid number counts as mobile
  QList<int> mobileLengths;
  QString example;  // national significant digits
  QList<PhoneFormatRule> formats;
};

const QList<PhoneCountry>& phoneCountries();

// The generated rows as JSON text.
const char* phoneCountryTableJson();
