#pragma once

#include "support/fake_backend.h"

// Readings, temperatures and the AI box's answers for the demo account.
void addDemoEnergy(FakeBackend& backend);
