#pragma once

#include "support/fake_backend.h"

// The "Use an AI provider" page's data: the configuration (kept as the page
// saves it), the kitchen hub's two device tokens with a new one on request
// and their revocation, an install on the hub, and a provider test answer.
// After the AI hosts' demos, whose host list it uses.
void addUseAiProviderDemo(FakeBackend& backend);
