#pragma once

// The car head-unit call bridge; start-up only creates it.
class CarPlayCallBridge {
public:
  static CarPlayCallBridge& instance();

private:
  friend class AppRoot;
  CarPlayCallBridge() = default;
};
