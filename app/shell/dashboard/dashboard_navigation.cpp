/*
 * Turns a tap on a route into a navigation, and works out which section a page belongs to. Both
 * tap handlers ignore the route that is already open, then try the enclosing shell, and turn to a
 * navigator if there is none to use. For a page that is no section itself, the section is found by
 * walking down the navigator's stack. Nothing is remembered between calls, so the answers depend
 * on the widget's place in the tree and on the stack at that moment.
 */
#include "shell/dashboard/dashboard_navigation.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_shell.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace {
// Drops the result, so that fireAndForget gets a task without a value. The task is taken by value
// and so lives in the coroutine's frame until it has finished.
QCoro::Task<> navDiscard(QCoro::Task<QVariant> task) { co_await std::move(task); }

// A shell that holds `context` and can switch to `route` in place.
DashboardShell* navShellFor(QWidget* context, const QString& route) {
  if (!DashboardShell::isTabRoute(route)) return nullptr;
  return DashboardShell::of(context);
}
}  // namespace

QVariant DashboardNavigation::argumentsFor(const QString& route) {
  if (route == QLatin1String("/dashboard/ai-room")) return QVariantMap{{QStringLiteral("newChat"), true}};
  return {};
}

void DashboardNavigation::fromDrawer(QWidget* context, const QString& currentRoute, const QString& route) {
  if (route == currentRoute) return;
  if (auto* shell = navShellFor(context, route)) {
    shell->selectRoute(route);
    return;
  }
  Navigator* nav = Navigator::of(context);
  if (!nav) {
    // With no navigator around the widget the app-wide one takes the route, as a push even for a
    // tab route. An invalid QVariant becomes an empty map here.
    if (AppNavigator* key = AppNavigator::key()) key->pushNamed(route, argumentsFor(route).toMap());
    return;
  }
  if (DashboardShell::isTabRoute(route))
    fireAndForget(navDiscard(nav->pushReplacement(route)), QStringLiteral("drawer.replace"));
  else
    fireAndForget(navDiscard(nav->push(route, argumentsFor(route))), QStringLiteral("drawer.push"));
}

void DashboardNavigation::fromBottomBar(QWidget* context, const QString& currentRoute, const QString& route) {
  if (route == currentRoute) return;
  if (auto* shell = navShellFor(context, route)) {
    shell->selectRoute(route);
    return;
  }
  Navigator* nav = Navigator::of(context);
  AppNavigator* target = nav ? static_cast<AppNavigator*>(nav) : AppNavigator::key();
  if (target) target->pushNamedAndRemoveAll(route, argumentsFor(route));
}

bool DashboardNavigation::isSectionRoute(const QString& route) {
  // The tabs and the drawer's destinations.
  static const QStringList sections = {
      QStringLiteral("/dashboard/configuration"), QStringLiteral("/dashboard/company"),
      QStringLiteral("/dashboard/subscription"),  QStringLiteral("/notification"),
      QStringLiteral("/dashboard/reminders"),     QStringLiteral("/dashboard/location-tracking"),
      QStringLiteral("/dashboard/support"),       QStringLiteral("/dashboard/support-console"),
      QStringLiteral("/dashboard/ai-rooms"),      QStringLiteral("/dashboard/ai-room"),
      QStringLiteral("/dashboard/account"),       QStringLiteral("/dashboard/connections"),
      QStringLiteral("/dashboard/sharing"),       QStringLiteral("/dashboard/home-family"),
      QStringLiteral("/dashboard/access-requests"), QStringLiteral("/dashboard/access-audit"),
      QStringLiteral("/dashboard/sessions"),      QStringLiteral("/dashboard/wallet"),
      QStringLiteral("/dashboard/products"),
      QStringLiteral("/dashboard/settings"),      QStringLiteral("/dashboard/reports"),
      QStringLiteral("/dashboard/temperature-logs"), QStringLiteral("/dashboard/ir-logs"),
      QStringLiteral("/dashboard/whats-new")};
  // The slash keeps siblings apart: "/dashboard/ai-room/7" is under "/dashboard/ai-room", but
  // "/dashboard/ai-rooms" is not.
  auto under = [&route](const QString& section) {
    return route == section || route.startsWith(section + QLatin1Char('/'));
  };
  if (route == QLatin1String("/dashboard")) return true;
  // Home counts by exact match alone. As a prefix it would claim every route below "/dashboard/",
  // and sectionOf would return those unchanged without looking at the stack.
  for (const QString& tab : DashboardShell::tabRoutes())
    if (tab != QLatin1String("/dashboard") && under(tab)) return true;
  for (const QString& section : sections)
    if (under(section)) return true;
  return false;
}

QString DashboardNavigation::sectionOf(const QWidget* context, const QString& route) {
  if (isSectionRoute(route)) return route;
  const Route* own = context ? Route::of(context) : nullptr;
  const Navigator* nav = context ? Navigator::of(context) : nullptr;
  if (!own || !nav) return route;
  const QList<const Route*> stack = nav->routes();
  // Starts just below the page itself: third on the stack, at index 2, it looks at 1 and then 0.
  // If the page's route is not on the stack, indexOf gives -1, i starts at -2 and the loop is
  // skipped.
  for (qsizetype i = stack.indexOf(own) - 1; i >= 0; --i) {
    const Route* below = stack.at(i);
    if (!below->isOpaque()) continue;
    // A shell's page stands for the tab it shows.
    const QWidget* page = below->page();
    const DashboardShell* shell = page ? qobject_cast<const DashboardShell*>(page) : nullptr;
    if (!shell && page) shell = page->findChild<DashboardShell*>();
    if (shell) return shell->currentRoute();
    if (isSectionRoute(below->name())) return below->name();
  }
  return route;
}
