#pragma once

// Whether this computer hosts the AI, as chat routing asks: the id of the
// AI host running here. The AI host feature answers; without it nothing is
// hosted here.

#include "core/services/routing/ai_route_resolver.h"

#include <QString>

class AiHostAvailability {
public:
  virtual ~AiHostAvailability() = default;
  // This computer's AI host id, empty when none; may throw, which counts as none.
  virtual QString currentDeviceId() const = 0;
  // How the mesh reaches a peer's host directly; empty without the feature.
  virtual MeshChatDispatcher::Factory meshPeerFactory() const { return {}; }

  static const AiHostAvailability& current();
};
