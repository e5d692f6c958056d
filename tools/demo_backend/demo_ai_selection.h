#pragma once

#include "support/fake_backend.h"

// Who answers the demo account's AI and in what order: what it may select
// (managed, own-key, local and locked providers), its saved order, the
// fallback chain over its two hosts, its AI nodes and the AI diagnostics
// report (which keeps the device health groups of the same answer).
void addDemoAiSelection(FakeBackend& backend);
