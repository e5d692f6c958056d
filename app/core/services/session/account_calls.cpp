#include "core/services/session/account_calls.h"

#include "core/di/layer_port.h"

AccountCalls& AccountCalls::current() { return LayerPort<AccountCalls>::current<AccountCalls>(); }
