#pragma once

#include "demo_plan.h"
#include "support/fake_backend.h"

// The sharing page's demo: a power strip with its sockets, the hub with an
// infrared device on it, a door rail a connection shares with the demo user,
// share figures one below the plan's cap, and shares by e-mail confirmed
// with the code "123456". Registered after the device demos, whose hub and
// infrared lists it repeats with the keys the sharing page reads.
void addDemoSharing(FakeBackend& backend, const QString& userId, DemoPlanRef plan);
