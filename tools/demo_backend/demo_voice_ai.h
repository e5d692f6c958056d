#pragma once

#include "support/fake_backend.h"

// The backend's voice turn for the demo's voice chat: each recorded window
// is answered with what was "heard", a reply and the reply spoken as WAV.
void addDemoVoiceAi(FakeBackend& backend);
