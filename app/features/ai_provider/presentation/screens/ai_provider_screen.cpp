#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/app_localizations.h"

#include <QVBoxLayout>

#include <memory>

AiProviderScreen::AiProviderScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-provider-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.title = AppLocalizations::of(this).dashboardAiChooseProvider();
  options.body = new QWidget;
  options.showBack = true;
  layout->addWidget(new DashboardScaffold(std::move(options)));
}

QCoro::Task<> AiProviderScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiProviderScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}
