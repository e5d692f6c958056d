#pragma once

// The car head-unit call bridge; start-up only creates it.

#include "core/runtime/service_owner.h"

class CarPlayCallBridge {
public:
  explicit CarPlayCallBridge(AppRoot::Key) {}
  static CarPlayCallBridge& instance();
};
