#pragma once

// The app edition's destinations: Home, Company and the items the user may
// pin to the bottom bar, and the routes no navigation chrome offers.

#include "core/shared/navigation/nav_item.h"

#include <QList>
#include <QString>

#include <optional>

class NavRegistry {
public:
  static const NavItem& home();
  static const NavItem& company();
  // In the order the customising screen lists them.
  static const QList<NavItem>& pinnable();

  // A pinnable item, else Company, else Home, else nothing. `product` (the
  // URL scheme) does not change the answer.
  static std::optional<NavItem> byRoute(const QString& route, const QString& product = QStringLiteral("halvix"));
  // The company destinations stay out of the shared chrome in this edition.
  static bool companyHidden() { return true; }
  // Registered as routes, offered by no chrome.
  static bool isHiddenFeatureRoute(const QString& route);
  static bool withheldFromSharedChrome(const QString&) { return false; }
};
