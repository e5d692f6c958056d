#pragma once

// The backend's plan subscription: reading its state, the previews (quotes)
// of a plan change, a renewal and a cancellation, and the changes themselves.
// Every call may be scoped to an audience ("personal", "company"); without
// one no audience is sent. Only `getState` lets errors through: a preview
// that fails is none, a change that fails is a result that is not ok. The
// changes are never retried on their own, since each may move money.

#include "core/shared/models/subscription_models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct LifecycleResult {
  bool ok = false;
  QString message;
  std::optional<QString> code;
  std::optional<QString> clientSecret;  // a secret: never logged
};

class SubscriptionLifecycleApi {
public:
  using Audience = std::optional<QString>;

  static QCoro::Task<SubscriptionState> getState(Audience audience = std::nullopt);
  static QCoro::Task<std::optional<PlanChangeQuote>> previewChange(Audience audience, QString currency,
                                                                   qint64 periodMonths, QString planKey);
  static QCoro::Task<LifecycleResult> change(Audience audience, QString currency, qint64 periodMonths, QString planKey);
  static QCoro::Task<std::optional<RenewalQuote>> previewRenew(Audience audience, QString currency);
  static QCoro::Task<LifecycleResult> setRenewPolicy(Audience audience, bool autoRenew, QString policy,
                                                     qint64 thresholdPercent);
  static QCoro::Task<LifecycleResult> resume(Audience audience);
  static QCoro::Task<std::optional<CancellationQuote>> previewCancel(Audience audience, bool immediate);
  static QCoro::Task<LifecycleResult> cancel(bool immediate, Audience audience = std::nullopt);
  static QCoro::Task<LifecycleResult> cancelScheduledChange(Audience audience);

  // The code a refusal's message stands for: "insufficient_funds",
  // "use_renew", "would_strip_allowance", "already_cancelled" or none.
  static std::optional<QString> codeFromMessage(const QString& message);
};

// The calls for one audience, priced in GBP, as the subscription screens use them.
class SubscriptionQuoteLoaders {
public:
  explicit SubscriptionQuoteLoaders(std::optional<QString> audience) : m_audience(std::move(audience)) {}

  QCoro::Task<std::optional<PlanChangeQuote>> change(qint64 periodMonths, QString planKey) const;
  QCoro::Task<std::optional<RenewalQuote>> renew() const;
  QCoro::Task<std::optional<CancellationQuote>> cancel() const;
  QCoro::Task<LifecycleResult> doChange(qint64 periodMonths, QString planKey) const;
  QCoro::Task<LifecycleResult> doSetRenewPolicy(bool autoRenew, QString policy, qint64 thresholdPercent) const;
  QCoro::Task<LifecycleResult> doResume() const;
  QCoro::Task<LifecycleResult> doCancel(bool immediate) const;
  QCoro::Task<LifecycleResult> doCancelScheduledChange() const;

private:
  std::optional<QString> m_audience;
};
