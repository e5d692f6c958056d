#pragma once

// The one plan checkout under way in the browser for the signed-in account:
// the plan the user set out to buy, when, whether the user has come back,
// and what the return link said. It only records: the subscription page
// starts and ends it and reconciles with the backend, and the app-link
// service reports the return link. Nothing is stored on disk. Owned by the
// AccountSession.

#include "core/app_root/account_session.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

enum class CheckoutOutcome { cancelled, success, unknown };

class SubscriptionCheckout : public QObject {
  Q_OBJECT
public:
  // Under 30 minutes since `begin`.
  static constexpr qint64 freshForMs = 30LL * 60 * 1000;

  explicit SubscriptionCheckout(AccountSession::Key);
  static SubscriptionCheckout& instance();

  // Before the browser opens. `expiresAt` is the subscription's expiry as it
  // stands now, so a renewal counts as paid only once the expiry moves.
  void begin(const QString& planKey, const QString& planName,
             std::optional<QDateTime> expiresAt = std::nullopt);
  // The return link; `planKey` only fills a key that is not known yet.
  void onReturn(const QString& planKey, const QString& status);
  // The app came back to the front while a checkout was pending.
  void onResume();
  void complete();

  bool shouldReconcile() const { return m_pending && m_returned && isFresh(); }
  bool isFresh() const;

  const QString& planKey() const { return m_planKey; }
  const QString& planName() const { return m_planName; }
  const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
  const std::optional<QDateTime>& expiresAtStart() const { return m_expiresAtStart; }
  bool pending() const { return m_pending; }
  bool returned() const { return m_returned; }
  bool cancelled() const { return m_cancelled; }
  bool outcomeUnknown() const { return m_outcomeUnknown; }
  // What the last return link said; none when the user only came back.
  const std::optional<CheckoutOutcome>& linkOutcome() const { return m_linkOutcome; }

  static CheckoutOutcome classifyOutcome(const QString& status);
  // The words of a status text: pieces between "?", "&" and white space,
  // each the part after its first "=", trimmed, lower case, none empty.
  static QStringList outcomeTokens(const QString& status);

Q_SIGNALS:
  void changed();

private:
  QString m_planKey;
  QString m_planName;
  std::optional<QDateTime> m_startedAt;
  std::optional<QDateTime> m_expiresAtStart;
  bool m_pending = false;
  bool m_returned = false;
  bool m_cancelled = false;
  bool m_outcomeUnknown = false;
  std::optional<CheckoutOutcome> m_linkOutcome;
};
HALVIX_ACCOUNT_SERVICE(SubscriptionCheckout)
