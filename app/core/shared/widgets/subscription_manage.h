#pragma once

// Managing the plan subscription: the confirmations shown before a plan
// change, a renewal or a cancellation (they spell out the money, dates,
// allowance and credits of the quote and never call the backend), their
// formatters, and the card of the current subscription at the top of the
// subscription page, which only shows and calls back.

#include "core/shared/models/subscription_models.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class HalvixButton;

namespace SubscriptionFormat {
// The amount without its sign, in the locale of `t`.
QString money(const AppLocalizations& t, qint64 amountMinor, const QString& currency);
// Grouped digits: 12000 gives "12,000" in English.
QString credits(const AppLocalizations& t, qint64 count);
// Local date in the locale's long form (skeleton "yMMMMd"); "—" for none.
QString date(const AppLocalizations& t, const std::optional<QDateTime>& at);
}  // namespace SubscriptionFormat

// The panels of the three confirmations, built apart from showing them so
// that they can be looked at. `close` ends the dialog with its answer.
namespace SubscriptionDialogs {
QWidget* planChangePanel(const AppLocalizations& t, const PlanChangeQuote& quote, const QString& planName,
                         const std::function<void(bool)>& close);
QWidget* renewalPanel(const AppLocalizations& t, const RenewalQuote& quote, const QString& planName,
                      const std::function<void(bool)>& close);
// Closes with `immediately`, `atPeriodEnd` or `keep`.
QWidget* cancellationPanel(const AppLocalizations& t, const CancellationQuote& quote, const QString& planName,
                           const std::function<void(CancelChoice)>& close);
// The texts of a panel's rows, top to bottom.
QStringList rowTexts(const QWidget* panel);
}  // namespace SubscriptionDialogs

QCoro::Task<bool> confirmPlanChange(QWidget* context, PlanChangeQuote quote, QString planName);
QCoro::Task<bool> confirmRenewal(QWidget* context, RenewalQuote quote, QString planName);
QCoro::Task<CancelChoice> confirmCancellation(QWidget* context, CancellationQuote quote, QString planName);

struct SubscriptionManageCardOptions {
  SubscriptionState subscription;
  bool purchasesAllowed = true;
  bool busy = false;
  std::optional<QString> planName;
  std::function<void()> onRenew;
  std::function<void()> onCancel;
  std::function<void()> onResume;
  std::function<void()> onUndoScheduledChange;
  std::function<void(bool)> onToggleAutoRenew;
  std::function<void()> onChangePlan;
};

class SubscriptionManageCard final : public QWidget {
  Q_OBJECT
public:
  explicit SubscriptionManageCard(SubscriptionManageCardOptions options, QWidget* parent = nullptr);

  // No plan, or the free plan: the card takes no room.
  bool showsNothing() const { return m_empty; }
  // "Renews automatically on …" and its kin; empty without an expiry.
  QString dateLine() const;
  QString planName() const;
  const SubscriptionManageCardOptions& options() const { return m_options; }

private:
  void build();
  SubscriptionManageCardOptions m_options;
  bool m_empty = false;
};
