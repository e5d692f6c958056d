#pragma once

#include "support/fake_backend.h"

// The demo product's trained detector with its Linux runner script and that
// script's digest, and the camera AI settings the camera AI runner reads.
// `detectionOn` is the cameras' AI switch as the account saved it.
void addDemoCameraAi(FakeBackend& backend, bool detectionOn = true);
