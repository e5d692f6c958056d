/*
 * Finds which registered routes a user can reach by growing a set of page keys from the directly
 * opened ones, each kept with its path. Routes with the same page key share one result, and a
 * route opened from another page counts once that page is in the set.
 */
#include "support/route_walk.h"

#include <QHash>

namespace {
QString pageKey(const ModuleRoute& r) {
  if (r.kind != ModuleRoute::Kind::tab) return r.screen;
  return r.shows.isEmpty() ? r.name : r.shows;
}

bool opensDirectly(const RouteEntrance& e) { return e.kind != RouteEntrance::Kind::screen; }
}  // namespace

QString RouteWalk::pageOf(const QString& from) {
  for (const ModuleRoute& r : AppModules::routes())
    if (r.kind != ModuleRoute::Kind::rule && !r.name.isEmpty() && r.name == from) return pageKey(r);
  for (const ModuleRoute& r : AppModules::routes())
    if (r.kind != ModuleRoute::Kind::tab && r.screen == from) return r.screen;
  return {};
}

QString RouteWalk::label(const ModuleRoute& route) {
  return route.name.isEmpty() ? route.screen : route.name + QStringLiteral(" (") + route.screen + QLatin1Char(')');
}

QList<WalkedRoute> RouteWalk::routes() {
  QList<WalkedRoute> out;
  for (const ModuleRoute& r : AppModules::routes()) out.append(WalkedRoute{r, pageKey(r), false, {}});

  // The pages reached, each with the way there; grown until nothing more is reached.
  QHash<QString, QStringList> reached;
  for (const WalkedRoute& w : out)
    for (const RouteEntrance& e : w.route.entrances)
      if (opensDirectly(e) && !reached.contains(w.page)) reached.insert(w.page, {w.page});
  // Passes repeat because a route may be listed before the page that leads to it. With C, B, A in
  // that order, A opened directly, B from A and C from B, the first pass adds B and the second C;
  // a third adds nothing and ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (const WalkedRoute& w : out) {
      if (reached.contains(w.page)) continue;
      for (const RouteEntrance& e : w.route.entrances) {
        if (e.kind != RouteEntrance::Kind::screen) continue;
        const auto from = reached.constFind(pageOf(e.from));
        if (from == reached.constEnd()) continue;
        reached.insert(w.page, from.value() + QStringList{w.page});
        grew = true;
        break;
      }
    }
  }
  for (WalkedRoute& w : out) {
    w.reached = reached.contains(w.page);
    w.way = reached.value(w.page);
  }
  return out;
}
