#pragma once

#include "support/fake_backend.h"

// The demo account's climate sensors as the car's home overview reads them:
// the two rooms of the dashboard, a kitchen sensor reporting smoke and a
// garage sensor that is offline.
void addDemoClimate(FakeBackend& backend);
