/*
 * Takes the known routes from a layer port, naming a fallback that answers no to every route.
 */
#include "core/shared/navigation/known_routes.h"

#include "core/di/layer_port.h"

namespace {
class NoKnownRoutes final : public KnownRoutes {
public:
  bool contains(const RouteSettings&) const override { return false; }
};
}  // namespace

const KnownRoutes& KnownRoutes::current() { return LayerPort<KnownRoutes>::current<NoKnownRoutes>(); }
