/*
 * Answers lookups over fixed destination records that are made on first use and then shared.
 * Routes are compared as whole strings, and the first match wins. Being hidden is a separate
 * question from being known, so a caller that offers destinations has to ask both.
 */
#include "core/shared/navigation/nav_registry.h"

#include <QStringList>

const NavItem& NavRegistry::home() {
  // The static lives until the program ends, so callers may keep the reference.
  static const NavItem item{QStringLiteral("/dashboard"), QStringLiteral("Home"), QStringLiteral("home_outlined"),
                            QStringLiteral("home")};
  return item;
}

const NavItem& NavRegistry::company() {
  static const NavItem item{QStringLiteral("/dashboard/company"), QStringLiteral("Company"),
                            QStringLiteral("business_outlined"), QStringLiteral("business")};
  return item;
}

const QList<NavItem>& NavRegistry::pinnable() {
  // Configuration has the same icon name in both fields, so its selected state looks no different
  // by icon name alone.
  static const QList<NavItem> items = {
      {QStringLiteral("/dashboard/devices"), QStringLiteral("Devices"), QStringLiteral("devices_outlined"),
       QStringLiteral("devices")},
      {QStringLiteral("/dashboard/messages"), QStringLiteral("Messages"), QStringLiteral("chat_outlined"),
       QStringLiteral("chat")},
      {QStringLiteral("/dashboard/ai-room"), QStringLiteral("AI Chat"), QStringLiteral("sparkle_outlined"),
       QStringLiteral("sparkle")},
      {QStringLiteral("/dashboard/configuration"), QStringLiteral("Configuration"), QStringLiteral("tune"),
       QStringLiteral("tune")},
      {QStringLiteral("/dashboard/reminders"), QStringLiteral("Reminders"), QStringLiteral("alarm_outlined"),
       QStringLiteral("alarm")},
      {QStringLiteral("/dashboard/reports"), QStringLiteral("Reports"), QStringLiteral("chart_outlined"),
       QStringLiteral("chart")},
  };
  return items;
}

// The answer is a copy of the record. A longer path such as "/dashboard/devices/5" matches no item
// and gives nothing.
std::optional<NavItem> NavRegistry::byRoute(const QString& route, const QString&) {
  for (const auto& item : pinnable())
    if (item.route == route) return item;
  if (route == company().route) return company();
  if (route == home().route) return home();
  return std::nullopt;
}

bool NavRegistry::isHiddenFeatureRoute(const QString& route) {
  // Company is on this list and is still found by its route, so a successful lookup does not mean
  // the destination may be offered. Paths below a listed route do not count as hidden.
  static const QStringList hidden = {
      QStringLiteral("/dashboard/company"),      QStringLiteral("/dashboard/cameras"),
      QStringLiteral("/dashboard/location-tracking"), QStringLiteral("/dashboard/edge-ai"),
      QStringLiteral("/dashboard/ai-diagnostics"),    QStringLiteral("/dashboard/ai-detector")};
  return hidden.contains(route);
}
