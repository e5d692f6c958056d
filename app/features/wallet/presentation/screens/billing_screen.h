#pragma once

// "/dashboard/billing" and "/billing": the user's active subscriptions with
// the video and face models each product comes with. The AI plan's line
// can be cancelled, after its cancellation quote; a product line opens the
// product page.

#include "features/wallet/presentation/controller/billing_state.h"

#include <QWidget>

class DashboardScaffold;
class WalletFade;

class BillingScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/billing";
  static void registerRoute();

  // Without ports the design system's dialog confirms and snack bars tell.
  explicit BillingScreen(BillingPorts ports = {}, bool loadNow = true, QWidget* parent = nullptr);

  BillingState* state() const { return m_state; }
  void render();

private:
  QWidget* buildList();
  QWidget* subscriptionLine(const Subscription& s, int index);

  BillingState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  WalletFade* m_body = nullptr;
};
