#include "core/shared/services/auth/sign_in_waiters.h"

#include "core/di/layer_port.h"

SignInWaiters& SignInWaiters::current() { return LayerPort<SignInWaiters>::current<SignInWaiters>(); }
