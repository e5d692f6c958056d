#include "features/calls/services/call_pip_native.h"

#include "core/runtime/service_owner.h"

CallPipNative& CallPipNative::instance() { return AppRoot::current().get<CallPipNative>(); }
