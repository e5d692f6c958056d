/*
 * Answers what the navigation offers for the configured app type, asking AppConfig at each use
 * instead of keeping the answer. For orvane, the pins, drawer sections and bottom bar draw on
 * OrvaneNavRegistry; otherwise they come from NavRegistry or fixed routes, and there are no
 * sections. The title lookups search those sections, so outside orvane they give nothing. Hiding
 * from the drawer follows one rule for both.
 */
#include "core/shared/navigation/product_nav_layout.h"

#include "core/config/app_config.h"
#include "core/shared/navigation/nav_registry.h"
#include "core/shared/navigation/orvane_nav_registry.h"

#include <algorithm>

namespace {
bool navIsOrvane() { return AppConfig::current().appType == AppType::orvane; }
}  // namespace

QList<NavItem> NavLayout::bottomBar(const QStringList& pinned, bool) {
  QList<NavItem> out{NavRegistry::home()};
  // Pins keep their order, and a route the registry does not know is dropped; with no pins the bar
  // is home alone.
  for (const auto& route : pinned)
    if (auto item = NavRegistry::byRoute(route)) out.append(*item);
  return out;
}

bool NavLayout::hiddenFromDrawer(const QString& route, const QStringList& pinned, bool hasCompany) {
  // The two registry checks come before the company and pin rules, so neither of those can bring a
  // withheld route back.
  if (NavRegistry::isHiddenFeatureRoute(route)) return true;
  if (NavRegistry::withheldFromSharedChrome(route)) return true;
  const bool companyShown = !NavRegistry::companyHidden() && hasCompany;
  if (route == QLatin1String("/dashboard/company"))
    return companyShown ? pinned.contains(QStringLiteral("/dashboard/configuration")) : true;
  if (route == QLatin1String("/dashboard/configuration") && companyShown) return false;
  if (route == QLatin1String("/dashboard")) return true;
  return pinned.contains(route);
}

QList<NavItem> ProductNavLayout::pinnableFor() {
  return navIsOrvane() ? OrvaneNavRegistry::pinnable() : NavRegistry::pinnable();
}

bool ProductNavLayout::isPinnableFor(const QString& route) {
  const auto items = pinnableFor();
  return std::any_of(items.begin(), items.end(), [&](const NavItem& i) { return i.route == route; });
}

QStringList ProductNavLayout::defaultPinnedFor() {
  if (navIsOrvane()) {
    QStringList out;
    // mid() stops at the end of the list, so fewer than three pinnable items simply give fewer
    // defaults.
    for (const auto& item : OrvaneNavRegistry::pinnable().mid(0, 3)) out.append(item.route);
    return out;
  }
  return {QStringLiteral("/dashboard/devices"), QStringLiteral("/dashboard/messages"),
          QStringLiteral("/dashboard/configuration")};
}

QList<NavSection> ProductNavLayout::sectionsFor() {
  if (!navIsOrvane()) return {};
  QList<NavSection> out;
  for (const auto& s : OrvaneNavRegistry::sections())
    if (!OrvaneNavRegistry::isHiddenSection(s)) out.append(s);
  return out;
}

QList<NavItem> ProductNavLayout::bottomBar(const QStringList& pinned, bool hasCompany) {
  if (!navIsOrvane()) return NavLayout::bottomBar(pinned, hasCompany);
  QList<NavItem> out{NavRegistry::home()};
  const auto& pinnable = OrvaneNavRegistry::pinnable();
  // Only what orvane lets the user pin gets through; a route known to NavRegistry alone is
  // skipped.
  for (const auto& route : pinned) {
    const auto it = std::find_if(pinnable.begin(), pinnable.end(), [&](const NavItem& i) { return i.route == route; });
    if (it != pinnable.end()) out.append(*it);
  }
  return out;
}

bool ProductNavLayout::hiddenFromDrawer(const QString& route, const QStringList& pinned, bool hasCompany) {
  return NavLayout::hiddenFromDrawer(route, pinned, hasCompany);
}

std::optional<QString> ProductNavLayout::titleForRoute(const QString& route) {
  const auto sections = sectionsFor();
  // All section titles are tried before any item, so a route that is both takes the section's
  // title.
  for (const auto& s : sections)
    if (s.route && *s.route == route) return s.title;
  for (const auto& s : sections)
    for (const auto& item : s.items)
      if (item.route == route) return item.label;
  return std::nullopt;
}

std::optional<QString> ProductNavLayout::localisedTitleForRoute(const AppLocalizations& texts, const QString& route) {
  const auto fixed = titleForRoute(route);
  // A route outside the visible sections ends here, even if OrvaneNavTitles could name it; the
  // fixed title serves when it can't.
  if (!fixed) return std::nullopt;
  if (auto localised = OrvaneNavTitles::route(texts, route)) return localised;
  return fixed;
}
