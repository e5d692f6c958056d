#pragma once

// The watch's call bridge: this platform pairs with no watch, so it only
// exists and offers nothing.
class WatchCallBridge {
public:
  static WatchCallBridge& instance();

private:
  friend class AppRoot;
  WatchCallBridge() = default;
};
