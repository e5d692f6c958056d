#pragma once

// Whether a route name opens a screen, for the layers below the shell that
// are handed one from outside (a notification naming its route). The route
// table answers; without it no name is known.

#include "core/shared/navigation/route.h"

class KnownRoutes {
public:
  virtual ~KnownRoutes() = default;
  // By name or by one of the rules for names that carry data.
  virtual bool contains(const RouteSettings& settings) const = 0;

  static const KnownRoutes& current();
};
