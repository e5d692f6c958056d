/*
 * Turns a route name into the target that describes its screen, trying fixed names first, then
 * rules for names that carry data, then the dashboard. The fixed names come from the shell, the
 * feature modules and the product, and dashboard tabs share one way of building their target.
 */
#include "shell/navigation/app_route_table.h"

#include "core/di/app_modules.h"
#include "core/shared/navigation/route_names.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "shell/navigation/my_app.h"

namespace {

// The shell's own names; every feature's come from its module.
const QList<NamedRoute>& routeTableEntries() {
  static const QList<NamedRoute> entries = {
      {QStringLiteral("/"), QStringLiteral("Splash")},
  };
  return entries;
}

// Strict about types: a missing key, the number 1 or the text "true" all give false.
bool routeIsMapWithTrue(const QVariant& arguments, const char* key) {
  if (arguments.typeId() != QMetaType::QVariantMap) return false;
  const QVariant v = arguments.toMap().value(QLatin1String(key));
  return v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace

QList<NamedRoute> AppRouteTable::namedRoutes() {
  QList<NamedRoute> out;
  // Replaces in place, so names stay unique and an overridden entry keeps its first position in
  // the list.
  auto add = [&out](const NamedRoute& r) {
    for (auto& existing : out) {
      if (existing.name == r.name) {
        existing = r;
        return;
      }
    }
    out.append(r);
  };
  for (const auto& r : MyApp::productRoutes()) add(r);
  for (const auto& r : routeTableEntries()) add(r);
  for (const ModuleRoute& r : AppModules::routes())
    if (r.kind == ModuleRoute::Kind::named) add(NamedRoute{r.name, r.screen});
  return out;
}

// Stops at the first match, in the order shell, modules, product.
std::optional<RouteTarget> AppRouteTable::named(const RouteSettings& settings) {
  // The table's names win over a product's.
  for (const auto& r : routeTableEntries())
    if (r.name == settings.name) return RouteNames::page(r.screen, settings);
  if (auto target = AppModules::named(settings)) return target;
  for (const auto& r : MyApp::productRoutes())
    if (r.name == settings.name) return RouteNames::page(r.screen, settings);
  return std::nullopt;
}

RouteTarget AppRouteTable::fadeTab(const QString& initialTab, RouteSettings settings, bool instant) {
  RouteTarget t = RouteNames::page(QStringLiteral("DashboardShell"), std::move(settings), QVariant(initialTab));
  t.transition = instant ? RouteTransition::instant() : RouteTransition::fade();
  t.typeName = QStringLiteral("FadeTabRoute");
  return t;
}

std::optional<RouteTarget> AppRouteTable::generate(const RouteSettings& settings) {
  const QString& name = settings.name;
  // Tabs are tested before the modules' rules, so no rule can take over a tab's name. Only a
  // "callRestore" argument of true skips the fade.
  if (DashboardShell::tabRoutes().contains(name))
    return fadeTab(name, settings, routeIsMapWithTrue(settings.arguments, "callRestore"));
  // The features' rules take names that carry data; the first that takes one wins.
  return AppModules::generate(settings);
}

RouteTarget AppRouteTable::unknown(const RouteSettings&) {
  // The asked name and its arguments are discarded; the target carries "/dashboard" and no
  // arguments.
  return fadeTab(QStringLiteral("/dashboard"), RouteSettings{QStringLiteral("/dashboard"), {}}, false);
}

// Always yields a target, since the last step cannot fail to match.
RouteTarget AppRouteTable::resolve(const RouteSettings& settings) {
  if (auto t = named(settings)) return *t;
  if (auto t = generate(settings)) return *t;
  return unknown(settings);
}
