#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

LocationSharingSettingsScreen::LocationSharingSettingsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("location-sharing-settings"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.title = AppLocalizations::of(this).commPresenceLocTrackingTooltip();
  options.body = new QWidget;
  options.showBack = true;
  layout->addWidget(new DashboardScaffold(std::move(options)));
}

QCoro::Task<> LocationSharingSettingsScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new LocationSharingSettingsScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}
