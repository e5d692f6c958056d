#pragma once

#include "support/fake_backend.h"

// The demo account's support access: a support agent's pending request with
// a code shown in the app for ten minutes, one agent with live access, two
// companies' consents (one excluded by the member's opt-out) and the
// opt-outs, which POST and DELETE change. The demo's "/spaces" names the
// companies.
void addDemoSupportAccess(FakeBackend& backend);
