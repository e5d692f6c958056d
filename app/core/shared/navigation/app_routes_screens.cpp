/*
 * Keeps page builders by screen name in the process's navigation state and turns a target into a
 * route whose page comes from its builder, or from the placeholder when none is registered. The
 * lookup happens when the route is made, so a screen has to be registered before that.
 */
#include "core/shared/navigation/app_routes.h"

#include "core/shared/navigation/navigation_process_state.h"
#include "core/shared/navigation/placeholder_screen.h"

#include <QHash>

namespace {
// The screens registered by the window that is up.
QHash<QString, AppRoutes::ScreenBuilder>& routeScreenBuilders() {
  return NavigationProcessState::instance().routeScreens.get();
}
}  // namespace

void AppRoutes::setScreenBuilder(const QString& screen, ScreenBuilder builder) {
  if (builder)
    routeScreenBuilders().insert(screen, std::move(builder));
  else
    routeScreenBuilders().remove(screen);
}

bool AppRoutes::isRegistered(const QString& screen) { return routeScreenBuilders().contains(screen); }

std::unique_ptr<Route> AppRoutes::build(const RouteTarget& target) {
  // The route keeps its own copy of the builder, so a later registration or removal does not reach
  // routes already made.
  auto builder = routeScreenBuilders().value(target.screen);
  auto route = std::make_unique<Route>(
      target.settings,
      [target, builder](Route& r) -> QWidget* {
        if (builder) return builder(target, r);
        return PlaceholderScreen::page(target.screen, r.name(), target.input.value_or(QVariant()));
      },
      Route::Kind::page, target.transition);
  route->setTypeName(target.typeName);
  return route;
}
