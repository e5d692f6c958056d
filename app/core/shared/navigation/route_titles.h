#pragma once

// What a page is called in the user's language, by its route name: the
// titles the drawer, the bottom bar and the screens themselves give their
// sections. Routes that carry an identifier are named by their first two
// segments ("/dashboard/wallet/eur" is the wallet). Nothing for a route that
// has no title of its own.

#include <QString>

#include <optional>

class AppLocalizations;
struct NavItem;

class RouteTitles {
public:
  static std::optional<QString> of(const AppLocalizations& texts, const QString& route);
  // What the bottom bar calls a destination, and so what every list of the
  // bar's destinations calls it: the bar's own pages by their short names,
  // the rest by their drawer or page titles, the item's label as a last resort.
  static QString ofDestination(const AppLocalizations& texts, const NavItem& item);
};
