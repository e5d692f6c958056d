#include "features/billing/domain/payment_return_status.h"

#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>

namespace {
bool paymentWordStartsWithAny(const QString& word, std::initializer_list<const char*> stems) {
  for (const char* stem : stems)
    if (word.startsWith(QLatin1String(stem))) return true;
  return false;
}
}  // namespace

PaymentReturnStatus classifyPaymentReturnStatus(const QString& status) {
  static const QRegularExpression separators(QStringLiteral("[^a-z]+"));
  const QStringList words = status.toLower().split(separators, Qt::SkipEmptyParts);
  if (words.isEmpty()) return PaymentReturnStatus::unknown;
  bool failed = false;
  bool allSuccess = true;
  for (const QString& w : words) {
    if (paymentWordStartsWithAny(w, {"cancel", "abort"})) return PaymentReturnStatus::cancelled;
    if (paymentWordStartsWithAny(w, {"declin", "reject", "fail", "error", "expir", "timeout", "timedout"})) failed = true;
    if (!paymentWordStartsWithAny(w, {"succe", "paid", "complet"})) allSuccess = false;
  }
  if (failed) return PaymentReturnStatus::failed;
  return allSuccess ? PaymentReturnStatus::success : PaymentReturnStatus::unknown;
}
