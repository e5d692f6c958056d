#pragma once

#include "support/fake_backend.h"

// The demo account's cameras: a network camera whose cloud stream is an HLS
// playlist written at start and served over HTTPS, the product camera whose
// frames come over the device hub, two webcams of this computer (matched by
// the test capture's labels) and a webcam of another demo computer.
void addDemoCameras(FakeBackend& backend);
