#pragma once

// The plans section of the subscription page: one card per plan with its
// name, tagline, price for the chosen period and the VAT it holds, the call
// to action that fits the user's current plan and what the plan includes;
// the grid that lays them out in 3, 2 or 1 columns; and the saving badge.
// A plan is priced in its price's own currency; only a GBP price carries
// the 20 % VAT line.

#include "features/settings/presentation/controller/ai_subscription_state.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppLocalizations;

namespace PlanTierCards {
constexpr int gap = 12;
int columnsFor(int width);
int cardWidth(int width, int columns);
// The VAT inside a price that includes 20 %, halves away from zero.
qint64 vatMinor(qint64 priceMinor);
// Percent saved by paying yearly; 0 when the year costs 12 months or more.
qint64 savingPercent(qint64 monthlyMinor, qint64 yearlyMinor);
// The smallest saving above 0 of the plans, none when no plan saves.
std::optional<qint64> badgePercent(const QList<AiPlanTier>& plans);

struct ShownPrice {
  bool free = true;
  qint64 amountMinor = 0;
  QString currency = QStringLiteral("GBP");
  bool withVat = false;
};
// The price a card shows in `period`: a yearly price above 0 is shown in
// the yearly period even when the month is free.
ShownPrice shownPrice(const AiPlanTier& plan, SubscriptionPeriod period);
// "£9.99", "£10", "$99.90".
QString money(const AppLocalizations& t, qint64 amountMinor, const QString& currency);

QString tagline(const AppLocalizations& t, SubscriptionAudience audience, const QString& tierKey);
QStringList features(const AppLocalizations& t, SubscriptionAudience audience, const QString& tierKey);
// The call to action's label.
QString ctaLabel(const AppLocalizations& t, const AiSubscriptionState& state, const AiPlanTier& plan);

// One card, `width` wide, made in `parent`.
QWidget* card(const AiSubscriptionState& state, const AiPlanTier& plan, int width,
              const std::function<void(const AiPlanTier&)>& onBuy, QWidget* parent = nullptr);
// "Save 17%", made in `parent`, or null when no plan saves.
QWidget* saveBadge(const AiSubscriptionState& state, QWidget* parent = nullptr);
}  // namespace PlanTierCards

class PlanTierGrid final : public QWidget {
  Q_OBJECT
public:
  PlanTierGrid(const AiSubscriptionState& state, std::function<void(const AiPlanTier&)> onBuy,
               QWidget* parent = nullptr);

  int columns() const { return m_columns; }
  QList<QWidget*> cards() const { return m_cards; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void rebuild(int width);
  void place(int width);

  const AiSubscriptionState& m_state;
  std::function<void(const AiPlanTier&)> m_onBuy;
  QList<QWidget*> m_cards;
  int m_columns = 0;
  int m_builtWidth = -1;
};
