#pragma once

// The walk over every route the features' modules registered: each with
// the entrances its module names and whether a user gets there from a
// control of the app's own (the drawer, the bottom bar, a settings row, the
// app bar, the way in before sign-in) or as the answer to a request from
// outside, through pages that are reached themselves. Pages are known by
// their screen, so two names of one screen are reached together; a tab by
// its route, or by the screen it shows when that screen is a page too.

#include "core/di/app_modules.h"

#include <QList>
#include <QString>
#include <QStringList>

struct WalkedRoute {
  ModuleRoute route;
  // The page the route shows: its screen, or for a tab its route or the screen it shows.
  QString page;
  bool reached = false;
  // From an entrance of the app's own to this route's page, the pages on the way.
  QStringList way;
};

namespace RouteWalk {
// Every registered route, in the order the modules registered them.
QList<WalkedRoute> routes();
// The page an entrance's `from` names (a route's name or a screen's), or
// the empty text when no registered route or page has it.
QString pageOf(const QString& from);
// "name (screen)", or the screen alone for a page without a name.
QString label(const ModuleRoute& route);
}  // namespace RouteWalk
