#pragma once

// The route table: every named route with the screen it opens, the rules
// for names that carry data, and the fallback for unknown names. Names
// resolve to a target first (no widget involved), then to a route.

#include "core/shared/navigation/route.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct NamedRoute {
  QString name;
  QString screen;
};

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
  // Product routes first, then the table; a later name replaces an earlier one.
  static const QList<NamedRoute>& namedRoutes();
  // The dashboard shell's tabs, in order. Not in the table.
  static const QStringList& tabRoutes();

  static std::optional<RouteTarget> named(const RouteSettings& settings);
  // Names that carry data; nothing when no rule matches.
  static std::optional<RouteTarget> generate(const RouteSettings& settings);
  // The dashboard home.
  static RouteTarget unknown(const RouteSettings& settings);
  // Table, then rules, then the fallback.
  static RouteTarget resolve(const RouteSettings& settings);
  static RouteTarget fadeTab(const QString& initialTab, RouteSettings settings, bool instant);

  // Builds the target's screen inside a route.
  using ScreenBuilder = std::function<QWidget*(const RouteTarget& target, Route& route)>;
  static std::unique_ptr<Route> build(const RouteTarget& target);
  // Screens register themselves as they are built; the rest open as a
  // placeholder page. An empty builder restores the placeholder.
  static void setScreenBuilder(const QString& screen, ScreenBuilder builder);
};
