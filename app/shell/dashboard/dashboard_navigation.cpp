#include "shell/dashboard/dashboard_navigation.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_shell.h"

#include <QPointer>
#include <QVariantMap>

namespace {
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
