#pragma once

// The navigation rules of each edition: what may be pinned, the default
// pins, the drawer's sections, the bottom bar's destinations, what the
// drawer leaves out and the title of a route. Pure functions of their
// inputs and of the configured edition.

#include "core/shared/navigation/nav_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The app edition's rules.
class NavLayout {
public:
  static QList<NavItem> bottomBar(const QStringList& pinned, bool hasCompany);
  static bool hiddenFromDrawer(const QString& route, const QStringList& pinned, bool hasCompany);
};

class ProductNavLayout {
public:
  static QList<NavItem> pinnableFor();
  static bool isPinnableFor(const QString& route);
  static QStringList defaultPinnedFor();
  // The drawer's product sections: none in the app edition.
  static QList<NavSection> sectionsFor();
  // Home first, then the pinned destinations.
  static QList<NavItem> bottomBar(const QStringList& pinned, bool hasCompany);
  static bool hiddenFromDrawer(const QString& route, const QStringList& pinned, bool hasCompany);
  static std::optional<QString> titleForRoute(const QString& route);
  static std::optional<QString> localisedTitleForRoute(const AppLocalizations& texts, const QString& route);
};
