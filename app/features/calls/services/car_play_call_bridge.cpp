/*
 * Looks the bridge up among the current app root's services.
 */
#include "features/calls/services/car_play_call_bridge.h"

#include "core/runtime/service_owner.h"

CarPlayCallBridge& CarPlayCallBridge::instance() { return AppRoot::current().get<CarPlayCallBridge>(); }
