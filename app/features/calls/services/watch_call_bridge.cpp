/*
 * Gives callers the one bridge object held by the current application root.
 */
#include "features/calls/services/watch_call_bridge.h"

#include "core/runtime/service_owner.h"

WatchCallBridge& WatchCallBridge::instance() { return AppRoot::current().get<WatchCallBridge>(); }
