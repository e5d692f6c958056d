#pragma once

// The plan subscription as the backend describes it: its state and the
// previews (quotes) of a plan change, a renewal and a cancellation, read
// leniently from the answers.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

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
