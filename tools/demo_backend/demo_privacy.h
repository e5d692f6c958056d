#pragma once

#include "support/fake_backend.h"

// Who may see the demo account's location (two running grants and one that
// has ended), which the sharing page grants and revokes, and three blocked
// people to unblock.
void addDemoPrivacy(FakeBackend& backend);
