/*
 * Builds the hub switcher page and registers it for opening by name. The constructor wraps a
 * HubSwitcherList in the dashboard frame, whose refresh callback leads straight to the list's
 * reload().
 */
#include "features/hubs/presentation/screens/hub_switcher_screen.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/hubs/presentation/screens/hub_switcher_list.h"
#include "l10n/keys/ext.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

// Run this before anything pushes the name. The builder ignores its target and route and returns a
// new screen without a parent, so the caller takes it over.
void HubSwitcherScreen::registerEntry() {
  // The settings page pushes it by its name.
  AppRoutes::setScreenBuilder(QStringLiteral("HubSwitcherScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new HubSwitcherScreen; });
}

HubSwitcherScreen::HubSwitcherScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hub-switcher-screen"));
  m_list = new HubSwitcherList;
  DashboardScaffoldOptions options;
  options.titleText = tx::extHubsSwitchTitle;
  options.currentRoute = QString::fromLatin1(routeName);
  options.body = m_list;
  HubSwitcherList* list = m_list;
  options.onRefresh = [list] { list->reload(); };
  auto* frame = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  // With the frame as context object the connection ends when the frame is destroyed, so the
  // captured pointer is not used after that.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame,
          [frame] { frame->setTitle(AppLocalizations::of(frame).text(tx::extHubsSwitchTitle)); });
}
