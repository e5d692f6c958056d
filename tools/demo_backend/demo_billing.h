#pragma once

#include "support/fake_backend.h"

// The demo account's plans and subscription: personal and company plans,
// a Pro plan with a move to Home scheduled for the end of its period, the
// quotes of a change, a renewal and a cancellation, and the changes, which
// the demo's state follows.
void addDemoBilling(FakeBackend& backend);
