#pragma once

#include "support/fake_backend.h"

// Token limits for the demo user and one person this computer serves, and
// two AIs shared with the demo user (one of them a computer that is off).
void addDemoAiUsage(FakeBackend& backend);
