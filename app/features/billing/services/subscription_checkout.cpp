#include "features/billing/services/subscription_checkout.h"

#include "core/runtime/clock.h"

#include <QRegularExpression>

SubscriptionCheckout::SubscriptionCheckout(AccountSession::Key) {}

SubscriptionCheckout& SubscriptionCheckout::instance() { return AccountSession::current().get<SubscriptionCheckout>(); }

void SubscriptionCheckout::begin(const QString& planKey, const QString& planName, std::optional<QDateTime> expiresAt) {
  m_planKey = planKey;
  m_planName = planName;
  m_startedAt = Clock::instance().nowUtc();
  m_expiresAtStart = std::move(expiresAt);
  m_pending = true;
  m_returned = false;
  m_cancelled = false;
  // A new checkout owes nothing to the last one's unclear return.
  m_outcomeUnknown = false;
  m_linkOutcome.reset();
  Q_EMIT changed();
}

void SubscriptionCheckout::onReturn(const QString& planKey, const QString& status) {
  // The link is outside text: kept short, and named only once the page finds it among the plans.
  if (!planKey.isEmpty() && m_planKey.isEmpty()) m_planKey = planKey.left(200);
  const CheckoutOutcome outcome = classifyOutcome(status);
  m_cancelled = outcome == CheckoutOutcome::cancelled;
  m_outcomeUnknown = outcome == CheckoutOutcome::unknown;
  m_linkOutcome = outcome;
  m_pending = true;
  m_returned = true;
  Q_EMIT changed();
}

void SubscriptionCheckout::onResume() {
  if (!m_pending) return;
  m_returned = true;
  Q_EMIT changed();
}

void SubscriptionCheckout::complete() {
  m_planKey.clear();
  m_planName.clear();
  m_startedAt.reset();
  m_expiresAtStart.reset();
  m_pending = m_returned = m_cancelled = m_outcomeUnknown = false;
  m_linkOutcome.reset();
  Q_EMIT changed();
}

bool SubscriptionCheckout::isFresh() const {
  if (!m_startedAt) return true;
  return m_startedAt->msecsTo(Clock::instance().nowUtc()) < freshForMs;
}

QStringList SubscriptionCheckout::outcomeTokens(const QString& status) {
  static const QRegularExpression separators(QStringLiteral("[?&\\s]+"));
  QStringList out;
  for (QString piece : status.split(separators)) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq >= 0) piece = piece.mid(eq + 1);
    piece = piece.trimmed().toLower();
    if (!piece.isEmpty()) out.append(piece);
  }
  return out;
}

CheckoutOutcome SubscriptionCheckout::classifyOutcome(const QString& status) {
  static const QStringList cancelWords = {
      QStringLiteral("cancel"),   QStringLiteral("cancelled"), QStringLiteral("canceled"), QStringLiteral("cancelling"),
      QStringLiteral("canceling"), QStringLiteral("abort"),    QStringLiteral("aborted"),  QStringLiteral("declined"),
      QStringLiteral("decline"),  QStringLiteral("rejected"),  QStringLiteral("fail"),     QStringLiteral("failed"),
      QStringLiteral("failure"),  QStringLiteral("error"),     QStringLiteral("expired"),  QStringLiteral("timeout")};
  static const QStringList successWords = {QStringLiteral("success"),   QStringLiteral("successful"),
                                           QStringLiteral("succeeded"), QStringLiteral("paid"),
                                           QStringLiteral("complete"),  QStringLiteral("completed")};
  const QStringList words = outcomeTokens(status);
  if (words.isEmpty()) return CheckoutOutcome::unknown;
  for (const QString& w : words)
    if (cancelWords.contains(w)) return CheckoutOutcome::cancelled;
  for (const QString& w : words)
    if (!successWords.contains(w)) return CheckoutOutcome::unknown;
  return CheckoutOutcome::success;
}
