#pragma once

#include "support/fake_agent_runtime.h"

#include <memory>

// The personal agent's runtime: the demo account's running agent with its
// hosts in order, a schedule and its last wakes, the hosts it can run on
// and the provider note. Changes from the agent page are kept.
std::unique_ptr<FakeAgentRuntime> addQovAgentDemo(FakeBackend& backend);
