#pragma once

// The sheet that asks how to pay for one purchase: from the wallet (only
// when its balance covers the price, else a top-up offer), directly on the
// web, or not at all.

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

enum class PaymentMethodChoice { direct, wallet };

// `minor` ÷ `minorUnits`, with no decimals for a minor unit of 1 and two
// otherwise; whole numbers only, so nothing is lost to rounding.
QString paymentAmountText(qint64 minor, int minorUnits);

// Whether the wallet can pay: the caller passes the balance in the price's
// own currency.
bool paymentWalletCovers(qint64 balanceMinor, qint64 priceMinor);
// An amount of the sheet in the app language's digits, with the currency's
// decimals ("10.00", "1500" for rials).
QString paymentSheetAmount(qint64 minor, const QString& currency, const QString& localeName);

// `balanceMinor` is the wallet's balance in `currency`, the price's own.
// Completes with the choice, or none when the sheet was closed otherwise.
// The top-up button closes the sheet without an answer, then runs `onTopUp`.
QCoro::Task<std::optional<PaymentMethodChoice>> showPaymentMethodSheet(QWidget* context, QString currency,
                                                                      int minorUnits, std::function<void()> onTopUp,
                                                                      qint64 priceMinor, QString title,
                                                                      qint64 balanceMinor,
                                                                      std::optional<QString> subtitle = std::nullopt);
