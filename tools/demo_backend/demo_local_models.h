#pragma once

#include "support/fake_backend.h"

// The Hugging Face Hub's JSON shapes under "/hub": two owners' collections,
// their items, repository trees and a search answer, for the on-device model
// lists when the Hub address points at the demo backend.
void addDemoLocalModels(FakeBackend& backend);
