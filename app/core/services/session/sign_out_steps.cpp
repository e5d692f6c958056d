#include "core/services/session/sign_out_steps.h"

#include "core/di/layer_port.h"

SignOutSteps& SignOutSteps::current() { return LayerPort<SignOutSteps>::current<SignOutSteps>(); }
