#pragma once

// Phone numbers typed by users, offline: parsing international numbers into a
// country and national digits, validation, E.164 and national layout (also
// while typing), over the built-in country table.

#include "core/phone/country_phone_data.h"

#include <QList>
#include <QString>

#include <optional>

enum class PhoneInvalidReason { empty, wrongLength, notAllocated, notMobile };

struct PhoneParseResult {
  const PhoneCountry* country = nullptr;
  QString nationalNumber;
  bool isValid = false;
  bool isMobile = false;
};

class HalvixPhone {
public:
  static PhoneParseResult parse(const QString& text);
  // A mobile number that parses to a country and is valid there.
  static bool isValidE164(const std::optional<QString>& text);
  // Main row first, the others in table order; empty for an unknown code.
  static const QList<const PhoneCountry*>& forDialCode(const QString& dialCode);
  static const PhoneCountry* byIso(const std::optional<QString>& iso);
  // The row of `iso`, else the United Kingdom, else the first row.
  static const PhoneCountry& defaultCountry(const std::optional<QString>& iso);

  static QString digitsOnly(const QString& text);
  static QString stripTrunkPrefix(const PhoneCountry& country, const QString& text);
  static std::optional<PhoneInvalidReason> validate(const PhoneCountry& country, const QString& text,
                                                    bool mobileRequired);
  // "+" dial code digits, or empty text without digits.
  static QString toE164(const PhoneCountry& country, const QString& text);
  static QString formatNational(const PhoneCountry& country, const QString& text);
  static QString formatAsYouType(const PhoneCountry& country, const QString& partial);

private:
  static bool matches(const PhoneCountry& country, const QString& digits);
  static bool matchesMobile(const PhoneCountry& country, const QString& digits);
  static PhoneParseResult result(const PhoneCountry& country, const QString& national);
  static bool lengthOk(const PhoneCountry& country, int length);
  static bool leadingDigitsMatch(const PhoneFormatRule& rule, const QString& digits);
  static QString withNationalPrefix(const PhoneFormatRule& rule);
  static const QList<int>& digitSlots(const QString& pattern);
  static QString layout(const QString& digits, const QList<int>& slotSizes, const QString& pattern);
};
