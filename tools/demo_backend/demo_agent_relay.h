#pragma once

#include "support/fake_backend.h"
#include "support/fake_hub.h"

// The agent relay with the demo's connection Sam Example ("demo-friend"):
// grants both ways for Sam, Sam's inbound grant for the demo user, and a
// relayed message from Sam's agent over the direct-message hub a few
// seconds after sign-in. A relay goes out only with both grants; a new
// grant replaces the earlier one of its person and direction; an
// ask-first grant holds a send for confirmation; a delivered relay comes
// back as "AgentRelaySent".
void addAgentRelayDemo(FakeBackend& backend, FakeHub& hub, QObject* owner);
