#pragma once

// The route table: every named route with the screen it opens, the rules
// for names that carry data, and the fallback for unknown names. The shell
// holds its own; each feature's module adds the rest (core/di/app_modules.h). Names
// resolve to a target first (no widget involved), then to a route through
// the screens registered with `AppRoutes`.

#include "core/shared/navigation/app_routes.h"

#include <QList>
#include <QString>

#include <optional>

struct NamedRoute {
  QString name;
  QString screen;
};

class AppRouteTable {
public:
  // Product routes first, then the shell's and the modules' names; a later
  // name replaces an earlier one.
  static QList<NamedRoute> namedRoutes();

  static std::optional<RouteTarget> named(const RouteSettings& settings);
  // Names that carry data; nothing when no rule matches.
  static std::optional<RouteTarget> generate(const RouteSettings& settings);
  // The dashboard home.
  static RouteTarget unknown(const RouteSettings& settings);
  // Table, then rules, then the fallback.
  static RouteTarget resolve(const RouteSettings& settings);
  static RouteTarget fadeTab(const QString& initialTab, RouteSettings settings, bool instant);
};
