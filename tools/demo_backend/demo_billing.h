#pragma once

#include "demo_plan.h"
#include "support/fake_backend.h"

// The demo account's plans and subscription: personal and company plans,
// a Pro plan with a move to Home scheduled for the end of its period, the
// quotes of a change, a renewal and a cancellation, and the changes, which
// the demo's state follows. The plan itself is `plan`, which the credit
// pages read too.
void addDemoBilling(FakeBackend& backend, DemoPlanRef plan);
