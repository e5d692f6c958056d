/*
 * Looks up the account's current ICE server source through the layer port.
 */
#include "core/services/cameras/account_ice_servers.h"

#include "core/di/layer_port.h"

AccountIceServers& AccountIceServers::current() { return LayerPort<AccountIceServers>::current<AccountIceServers>(); }
