#pragma once

#include "support/fake_backend.h"

#include <QByteArray>
#include <QString>

// `text` spoken by espeak-ng as a WAV; a soft chime where espeak-ng is missing.
QByteArray demoSpokenWav(const QString& text);

// The backend's voice turn for the demo's voice chat: each recorded window
// is answered with what was "heard", a reply and the reply spoken as WAV.
void addDemoVoiceAi(FakeBackend& backend);
