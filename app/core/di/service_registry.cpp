/*
 * Hands out the current root's registry, so each root has its own.
 */
#include "core/di/service_registry.h"

#include "core/runtime/service_owner.h"

ServiceRegistry& ServiceRegistry::instance() { return AppRoot::current().get<ServiceRegistry>(); }
