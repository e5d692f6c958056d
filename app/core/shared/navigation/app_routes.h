#pragma once

// The screens of the route table's targets: each screen registers the
// builder of its page as it is built (the shell registers every screen
// before the first route), and a target whose screen has none opens as a
// placeholder page. Which name opens which target is the route table's
// (shell/navigation/app_route_table.h), above the features.

#include "core/shared/navigation/route.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct RouteTarget {
  QString screen;
  RouteSettings settings;
  // What the screen is built with; screens without it read the settings'
  // arguments when they first build.
  std::optional<QVariant> input;
  RouteTransition transition;
  QString typeName = QStringLiteral("PageRoute");
};

class AppRoutes {
public:
  // Builds the target's screen inside a route.
  using ScreenBuilder = std::function<QWidget*(const RouteTarget& target, Route& route)>;
  static std::unique_ptr<Route> build(const RouteTarget& target);
  // Screens register themselves as they are built; the rest open as a
  // placeholder page. An empty builder restores the placeholder.
  static void setScreenBuilder(const QString& screen, ScreenBuilder builder);
  // Whether the screen has a builder, rather than opening as a placeholder.
  static bool isRegistered(const QString& screen);
};
