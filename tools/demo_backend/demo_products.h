#pragma once

#include "support/fake_backend.h"

// The products the demo account holds: a catalogue of three products whose
// pictures (one raster, two vector) sit on the loopback host, two
// entitlements with token counts and the AI plan held as a plain
// subscription.
void addDemoProducts(FakeBackend& backend);
