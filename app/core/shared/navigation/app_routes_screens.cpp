#include "core/shared/navigation/app_routes.h"

#include "core/runtime/service_owner.h"
#include "core/shared/navigation/placeholder_screen.h"

#include <QHash>

namespace {
// The screens registered by the window that is up.
QHash<QString, AppRoutes::ScreenBuilder>& routeScreenBuilders() {
  return AppRoot::current().value<struct RouteScreenBuildersTag, QHash<QString, AppRoutes::ScreenBuilder>>();
}
}  // namespace

void AppRoutes::setScreenBuilder(const QString& screen, ScreenBuilder builder) {
  if (builder)
    routeScreenBuilders().insert(screen, std::move(builder));
  else
    routeScreenBuilders().remove(screen);
}

std::unique_ptr<Route> AppRoutes::build(const RouteTarget& target) {
  auto builder = routeScreenBuilders().value(target.screen);
  auto route = std::make_unique<Route>(
      target.settings,
      [target, builder](Route& r) -> QWidget* {
        if (builder) return builder(target, r);
        auto* page = new PlaceholderScreen(target.screen, r.name(), target.input.value_or(QVariant()));
        page->addAppBar();
        return page;
      },
      Route::Kind::page, target.transition);
  route->setTypeName(target.typeName);
  return route;
}
