#pragma once

#include "demo_plan.h"
#include "support/fake_backend.h"

// The managed AI of the demo account: credits and packs, the selection and
// what may be chosen, plans, usage windows, and a chat answer that streams.
void addDemoAiPlatform(FakeBackend& backend, DemoPlanRef plan);
