/*
 * Hands out one process-wide bridge, built on first use.
 */
#include "core/services/calls/car_play_call_bridge.h"

CarPlayCallBridge& CarPlayCallBridge::instance() {
  static CarPlayCallBridge bridge;
  return bridge;
}
