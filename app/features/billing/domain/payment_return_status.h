#pragma once

// What a payment page's return status says, read word by word: the browser
// comes back with texts such as "cancelled", "payment_failed" or "paid".

#include <QString>

enum class PaymentReturnStatus {
  cancelled,  // a cancel or abort word
  failed,     // a decline, reject, fail, error, expiry or timeout word
  success,    // every word a success, paid or complete word
  unknown,    // anything else, empty included
};

PaymentReturnStatus classifyPaymentReturnStatus(const QString& status);
