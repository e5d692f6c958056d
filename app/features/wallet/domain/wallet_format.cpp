/*
 * Turns raw wallet values into text for display or for the checkout: currency signs, amounts,
 * transaction labels, times, region codes and refusal messages. The functions keep no changing
 * state and can be called in any order. Input that cannot be recognised gives an empty string, the
 * input itself or a general label, depending on the function, so callers need to know which.
 */
#include "features/wallet/domain/wallet_format.h"

#include "core/shared/utils/clock_text.h"
#include "l10n/keys/wallet.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimeZone>

QString WalletFormat::cardSymbol(const QString& code) {
  const QString c = code.toUpper();
  if (c == u"USD") return QStringLiteral("$");
  if (c == u"GBP") return QStringLiteral("£");
  if (c == u"EUR") return QStringLiteral("€");
  if (c == u"IRR") return QString(QChar(0xFDFC));
  // Empty means no sign is known; pageSymbol() relies on this to fall back to the code.
  return {};
}

QString WalletFormat::pageSymbol(const QString& code) {
  const QString c = code.toUpper();
  // Tested before cardSymbol(), which would return the single rial character instead of the word.
  // An unlisted "chf" passes both and comes out as "CHF".
  if (c == u"IRR") return QStringLiteral("ریال");
  const QString sign = cardSymbol(c);
  return sign.isEmpty() ? c : sign;
}

QString WalletFormat::number(qint64 minor, const QString& code, const QString& localeName) {
  return Money(minor, code).formatNumber(localeName);
}

QString WalletFormat::transactionType(const AppLocalizations& t, qint64 type) {
  switch (type) {
    case 0: return t.text(tx::walletTopUpAction);
    case 1: return t.text(tx::walletTxnReserve);
    case 2: return t.text(tx::walletTxnCommit);
    case 3: return t.text(tx::walletTxnRefund);
    case 4: return t.text(tx::walletTxnRevertReserve);
    case 5: return t.text(tx::walletTxnPurchase);
    case 6: return t.text(tx::walletTxnAdjustment);
    case 7: return t.text(tx::walletTxnSent);
    case 8: return t.text(tx::walletTxnReceived);
    default: return t.text(tx::walletTxnUnknown);
  }
}

QString WalletFormat::transactionTime(const QString& raw, const QString& localeName) {
  (void)localeName;  // the language in effect writes it
  QDateTime when = QDateTime::fromString(raw.trimmed(), Qt::ISODateWithMs);
  // The second try accepts times that the format with milliseconds did not. If both fail, the raw
  // text goes back untrimmed.
  if (!when.isValid()) when = QDateTime::fromString(raw.trimmed(), Qt::ISODate);
  if (!when.isValid()) return raw;
  return ClockText::monthDayTime(when, true, QStringLiteral(" "));
}

QString WalletFormat::currencyCode(const QString& text) {
  // Spaces count towards the length, so " usd" with its four characters is refused.
  if (text.size() != 3) return {};
  // Plain ranges instead of QChar::isLetter(), which would also accept letters such as "é" or
  // Persian ones.
  for (QChar c : text)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return {};
  return text.toUpper();
}

QString WalletFormat::modernCountry(const QString& code) {
  static const QHash<QString, QString> replaced = {
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
  const QString upper = code.trimmed().toUpper();
  // The code is its own default, so "zr" becomes "CD" while "de" simply becomes "DE".
  return replaced.value(upper, upper);
}

QString WalletFormat::deviceCountry() {
  const QLocale::Territory territory = QLocale::system().territory();
  if (territory == QLocale::AnyTerritory) return {};
  return modernCountry(QLocale::territoryToCode(territory));
}

QString WalletFormat::checkoutAmount(const Money& money) {
  QString text = money.magnitude().toDecimal();
  // A currency without decimals has no point in its text: "5000" becomes "5000.0". The loop below
  // must not see it, or it would strip zeros that carry value.
  if (!text.contains(u'.')) return text + QStringLiteral(".0");
  while (text.endsWith(u'0') && !text.endsWith(QStringLiteral(".0"))) text.chop(1);
  // "12.50" loses one zero and gives "12.5"; "10.00" stops at "10.0", because the ".0" test keeps
  // the last decimal; "12.05" is unchanged.
  return text;
}

QString WalletFormat::refusal(const AppLocalizations& t, MoneyParseError error, const QString& code) {
  switch (error) {
    case MoneyParseError::signed_: return t.text(tx::walletAmountNoSign);
    case MoneyParseError::exponent:
    case MoneyParseError::notFinite:
    case MoneyParseError::notANumber: return t.text(tx::walletAmountDigitsOnly);
    case MoneyParseError::grouping: return t.text(tx::walletAmountNoGrouping);
    case MoneyParseError::tooManyDecimals:
      // The currency's own exponent picks the wording: 0, as for IRR, says no decimals are
      // allowed, and any other says two.
      return Money::exponentOf(code) == 0 ? t.text(tx::walletAmountNoDecimals, code) : t.text(tx::walletAmountTwoDecimals, code);
    case MoneyParseError::tooLarge: return t.text(tx::walletAmountTooLarge);
    // These have no text of their own and leave the switch for the general invalid-amount message.
    case MoneyParseError::empty:
    case MoneyParseError::none: break;
  }
  return t.text(tx::walletTopUpInvalidAmount);
}
