#pragma once

// "/dashboard/subscription": the managed AI's plans and the user's
// subscription. The page shows the subscription card, the plans in their
// period, the credit packs and the usage windows; it buys a plan on the web
// checkout and, back from the browser, reconciles with the backend until
// the plan shows. All logic lives in AiSubscriptionState.

#include "features/settings/presentation/controller/ai_subscription_state.h"

#include <QWidget>

class DashboardScaffold;
class QScrollArea;
class QVBoxLayout;
class PlanTierGrid;

// The page's content, rebuilt in place whenever its state changes.
class AiSubscriptionBody final : public QWidget {
  Q_OBJECT
public:
  // `loadNow` false: the answers come through `state()->apply` (shots, benches).
  explicit AiSubscriptionBody(bool loadNow = true, QWidget* parent = nullptr);
  ~AiSubscriptionBody() override;

  AiSubscriptionState* state() const { return m_state; }
  QScrollArea* scrollArea() const { return m_scroll; }
  PlanTierGrid* plansGrid() const { return m_grid; }
  // Brings the plans into view, 5 % from the top, in 350 ms.
  void scrollToPlans();
  // Rebuilds at once (tests and shots); changes otherwise rebuild on the next turn.
  void render();

private:
  void scheduleRender();
  QWidget* packRow(const AiCreditPack& pack);
  QWidget* sectionLabel(const char* glyph, const QString& text);

  AiSubscriptionState* m_state = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
  PlanTierGrid* m_grid = nullptr;
  bool m_renderPending = false;
};

class AiSubscriptionScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/subscription";

  explicit AiSubscriptionScreen(QWidget* parent = nullptr);
  AiSubscriptionBody* body() const { return m_body; }
  static void registerRoute();

private:
  AiSubscriptionBody* m_body = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
};
