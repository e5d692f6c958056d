#pragma once

// Told about every change of a navigator's stack, after it happened.

class Route;

class NavigatorObserver {
public:
  virtual ~NavigatorObserver() = default;
  // `previous`: the route that was on top before.
  virtual void didPush(const Route& route, const Route* previous) {
    (void)route;
    (void)previous;
  }
  // `previous`: the route that is on top now, or null.
  virtual void didPop(const Route& route, const Route* previous) {
    (void)route;
    (void)previous;
  }
  virtual void didReplace(const Route* newRoute, const Route* oldRoute) {
    (void)newRoute;
    (void)oldRoute;
  }
  virtual void didRemove(const Route& route, const Route* previous) {
    (void)route;
    (void)previous;
  }
};
