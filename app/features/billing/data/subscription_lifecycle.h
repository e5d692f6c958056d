#pragma once

// The backend's plan subscription: its state, the previews (quotes) of a
// plan change, a renewal and a cancellation, and the changes themselves.
// Every call may be scoped to an audience ("personal", "company"); without
// one no audience is sent. Only `getState` lets errors through: a preview
// that fails is none, a change that fails is a result that is not ok. The
// changes are never retried on their own, since each may move money.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Readers of the subscription answers: a key matches with its first letter
// in either case, numbers may come as texts and booleans as "true" or "1".
namespace SubscriptionJson {
std::optional<QJsonValue> raw(const QJsonObject& json, const QString& key);
// A number's whole part (saturated at the ends of qint64, NaN as 0), or a
// text that spells a whole number; 0 otherwise.
qint64 integer(const QJsonObject& json, const QString& key);
// A date and time, in local time.
std::optional<QDateTime> dateTime(const QJsonObject& json, const QString& key);
bool boolean(const QJsonObject& json, const QString& key);
QString text(const QJsonObject& json, const QString& key, const QString& fallback = QString());
std::optional<QString> nonEmptyText(const QJsonObject& json, const QString& key);
// "limitChanges": each element in its text form; none when not a list.
QStringList strings(const QJsonObject& json, const QString& key);
}  // namespace SubscriptionJson

struct SubscriptionState {
  QString planKey;
  QString status = QStringLiteral("none");
  bool active = false;
  std::optional<QDateTime> expiresAt;
  std::optional<QString> currencyISO;
  bool autoRenew = false;
  QString renewPolicy = QStringLiteral("any");
  qint64 renewThresholdPercent = 0;
  qint64 allowanceCredits = 0;  // below 0: unlimited
  qint64 allowanceUsed = 0;
  qint64 allowanceRemaining = 0;
  qint64 purchasedCredits = 0;
  bool canRenew = false;
  bool canCancel = false;
  bool cancelAtPeriodEnd = false;
  std::optional<QDateTime> canceledAt;
  std::optional<QString> pendingPlanKey;
  std::optional<QDateTime> pendingEffectiveAt;

  static SubscriptionState fromJson(const QJsonObject& json);
  bool hasPendingChange() const { return pendingPlanKey && !pendingPlanKey->isEmpty(); }
  bool isOrgManaged() const { return status == u"org"; }
};

struct PlanChangeQuote {
  QString direction;
  QString timing;
  qint64 netMinor = 0;  // charged today; below 0: credited back to the wallet
  QString currencyISO = QStringLiteral("GBP");
  std::optional<QDateTime> effectiveAt;
  qint64 allowanceBefore = 0;
  qint64 allowanceAfter = 0;
  QStringList limitChanges;

  static PlanChangeQuote fromJson(const QJsonObject& json);
  bool isDowngrade() const { return direction == u"downgrade"; }
  bool isScheduled() const { return timing == u"period_end"; }
};

struct RenewalQuote {
  QString planKey;
  qint64 periodMonths = 0;
  qint64 amountMinor = 0;
  QString currencyISO = QStringLiteral("GBP");
  std::optional<QDateTime> expiresAfter;
  qint64 unusedDaysCarried = 0;
  QStringList limitChanges;

  static RenewalQuote fromJson(const QJsonObject& json);
};

struct CancellationQuote {
  QString planKey;
  std::optional<QDateTime> accessEndsAt;
  qint64 paidDaysRemaining = 0;
  qint64 purchasedCredits = 0;
  bool discardsPendingChange = false;
  std::optional<QString> pendingPlanKey;
  QStringList limitChanges;

  static CancellationQuote fromJson(const QJsonObject& json);
};

// What the user chose when asked about a cancellation.
enum class CancelChoice { keep, atPeriodEnd, immediately };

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
