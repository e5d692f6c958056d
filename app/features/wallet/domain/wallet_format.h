#pragma once

// How the wallet pages write money, currencies, transaction kinds and
// times. Every page takes its decimals from Money's one table (IRR none,
// every other currency two) and writes numbers in the app language's digits.

#include "core/shared/utils/money.h"

#include <QString>
#include <QtGlobal>

class AppLocalizations;

class WalletFormat {
public:
  // The sign shown before a balance on a card: "$", "£", "€", "﷼", else none.
  static QString cardSymbol(const QString& code);
  // The sign of the currency page and the top-up form: "$", "€", "£",
  // "ریال" for rials, else the code itself.
  static QString pageSymbol(const QString& code);
  // `minor` of `code` as a bare number without sign: "12.34", "5000".
  static QString number(qint64 minor, const QString& code, const QString& localeName);
  // The label of a transaction kind; anything outside 0–8 is "Unknown".
  static QString transactionType(const AppLocalizations& t, qint64 type);
  // A backend time as the language in effect writes a day and time ("Jan 15,
  // 2026 9:00 AM"); a text that is not a date and time is returned as it came.
  static QString transactionTime(const QString& raw, const QString& localeName);
  // A user-typed currency code: exactly three letters, upper-cased; else empty.
  static QString currencyCode(const QString& text);

  // The country of the system's locale, or empty when it has none.
  static QString deviceCountry();
  // A region code with the obsolete ones replaced ("BU" → "MM", "ZR" → "CD"...).
  static QString modernCountry(const QString& code);

  // The checkout's amount: the exact major-unit decimal of `money`, in its
  // shortest form but with at least one decimal ("10.0", "12.5", "12.05").
  static QString checkoutAmount(const Money& money);
  // Why a typed amount is refused, in the user's language.
  static QString refusal(const AppLocalizations& t, MoneyParseError error, const QString& code);
};
