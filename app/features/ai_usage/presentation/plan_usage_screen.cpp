/*
 * Shows the managed AI's usage page inside the dashboard scaffold and fills it from two backend
 * calls. The constructor builds the frame, draws placeholders and starts load(), which stores both
 * results and calls render() to replace the column's content. A refresh runs the same load()
 * again. The page can be opened directly with open() or through the builder that registerRoute()
 * sets, both under the same route name.
 */
#include "features/ai_usage/presentation/plan_usage_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_usage/presentation/widgets/ai_usage_windows_view.h"
#include "features/ai_usage/presentation/widgets/usage_meter.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace plan_usage {

AiUsageScreen::AiUsageScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plan-usage-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(16, 16, 16, 24);
  auto* content = new QWidget;
  content->setMaximumWidth(760);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  outer->addStretch(1);
  // The content takes nearly all the width until it reaches its maximum, and the two side
  // stretches share the rest. With 888 pixels inside the margins it stops at 760 and leaves 64 on
  // each side.
  outer->addWidget(content, 100);
  outer->addStretch(1);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiUsageTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = clearScrollArea(page);
  options.body->setObjectName(QStringLiteral("plan-usage-list"));
  options.showBack = true;
  QPointer<AiUsageScreen> self(this);
  // The scaffold keeps this handler, so it holds the page weakly and does nothing once the page is
  // gone.
  options.onRefresh = [self] {
    if (self) fireAndForget(self->load(), QStringLiteral("plan_usage.refresh"));
  };
  m_scaffold = new DashboardScaffold(options, this);
  layout->addWidget(m_scaffold);
  // m_loading is still true here, so this draws the placeholders that stand until load() finishes.
  render();
  fireAndForget(load(), QStringLiteral("plan_usage.load"));
}

QCoro::Task<> AiUsageScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  // With no navigator above the given widget, nothing is opened and no error is raised.
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiUsageScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}

void AiUsageScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiUsageScreen; });
}

QCoro::Task<> AiUsageScreen::load() {
  QPointer<AiUsageScreen> self(this);
  // Both at once; neither throws.
  QCoro::Task<AiUsageWindows> windowsTask = AiPlatformApi::getUsageWindows();
  // QCoro tasks start running when they are called, so this request is under way before the first
  // one is awaited. If they take 300 and 500 ms, the page waits about 500, not 800.
  QCoro::Task<std::optional<AiPlatformCredits>> creditsTask = AiPlatformCreditsApi::getCredits();
  AiUsageWindows windows = co_await std::move(windowsTask);
  std::optional<AiPlatformCredits> credits = co_await std::move(creditsTask);
  // The page may have been closed during either wait, so members are written only after this
  // check.
  if (!self) co_return;
  m_windows = std::move(windows);
  m_credits = std::move(credits);
  // Nothing sets this back to true, so a later refresh keeps the old figures on screen until the
  // new ones arrive.
  m_loading = false;
  render();
}

void AiUsageScreen::render() {
  // Empties the column first, or each refresh would add a second copy below the old one. Stretch
  // items have no widget; deleting the null pointer is harmless.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_loading) {
    for (int i = 0; i < 4; ++i) {
      // Made without a parent: adding the panel to the column gives it one.
      auto* panel = new HvSurface(new UsageMeterSkeleton);
      panel->setPadding(QMargins(14, 14, 14, 14));
      m_column->addWidget(panel);
    }
    m_column->addStretch(1);
    return;
  }
  auto* intro = new QWidget;
  auto* h = new QHBoxLayout(intro);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("chart"), 22, c.primary));
  h->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new HalvixTextLabel(t.text(tx::aiUsagePlanIntro));
  text->setWordWrap(true);
  HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  h->addWidget(text, 1);
  auto* panel = new HvSurface(intro);
  panel->setObjectName(QStringLiteral("plan-usage-intro"));
  panel->setPadding(QMargins(14, 14, 14, 14));
  m_column->addWidget(panel);
  // The view receives its own copies of the data. New results reach the screen because render()
  // makes a new view, not by updating this one.
  m_column->addWidget(new AiUsageWindowsView(m_windows, m_credits));
  m_column->addStretch(1);
}

}  // namespace plan_usage
