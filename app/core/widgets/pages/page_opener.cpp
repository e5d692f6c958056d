/*
 * Looks up the navigator from the calling widget, then starts a coroutine that awaits the push and
 * drops its result, so the caller returns without waiting for the page. One path builds the route
 * up front and hands it over; the other passes on a name and its arguments.
 */
#include "core/widgets/pages/page_opener.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace PageOpener {

void screen(QWidget* from, const QString& screen, const QString& routeName, const QVariant& input) {
  QPointer<Navigator> navigator(from ? Navigator::of(from) : nullptr);
  if (!navigator) return;
  RouteTarget target;
  target.screen = screen;
  target.settings.name = routeName;
  if (input.isValid()) target.input = input;
  std::unique_ptr<Route> route = AppRoutes::build(target);
  // The lambda takes parameters and captures nothing: parameters live in the coroutine's frame,
  // while captures would go with the temporary lambda once this statement ends.
  fireAndForget([](QPointer<Navigator> nav, std::unique_ptr<Route> page) -> QCoro::Task<> {
    if (nav) (void)co_await nav->pushRoute(std::move(page));
  }(navigator, std::move(route)), QStringLiteral("pages.open_screen"));
}

void named(QWidget* from, const QString& route, const QVariant& arguments) {
  QPointer<Navigator> navigator(from ? Navigator::of(from) : nullptr);
  if (!navigator) return;
  fireAndForget([](QPointer<Navigator> nav, QString name, QVariant args) -> QCoro::Task<> {
    if (nav) (void)co_await nav->push(name, args);
  }(navigator, route, arguments), QStringLiteral("pages.open_named"));
}

}  // namespace PageOpener
