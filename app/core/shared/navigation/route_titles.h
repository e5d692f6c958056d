#pragma once

// What a page is called in the user's language, by its route name: the
// titles the drawer, the bottom bar and the screens themselves give their
// sections. Routes that carry an identifier are named by their first two
// segments ("/dashboard/wallet/eur" is the wallet). Nothing for a route that
// has no title of its own.

#include <QString>

#include <optional>

class AppLocalizations;

class RouteTitles {
public:
  static std::optional<QString> of(const AppLocalizations& texts, const QString& route);
};
