#pragma once

#include "support/fake_backend.h"

// The demo product's trained detector with its Linux runner script and that
// script's digest, and the camera AI settings the camera AI runner reads.
void addDemoCameraAi(FakeBackend& backend);
