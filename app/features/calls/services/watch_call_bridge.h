#pragma once

// The watch's call bridge: this platform pairs with no watch, so it only
// exists and offers nothing.

#include "core/runtime/service_owner.h"

class WatchCallBridge {
public:
  explicit WatchCallBridge(AppRoot::Key) {}
  static WatchCallBridge& instance();
};
