#pragma once

#include "support/fake_backend.h"
#include "support/fake_realtime_provider.h"

#include <QJsonObject>

#include <memory>

// The realtime voice conversation of the demo: the backend's credential,
// tools, tool, usage and transcript paths, and the speech provider on
// loopback holding a short spoken conversation (a greeting, a question about
// the weather answered through a tool, a goodbye), each reply said aloud.
std::unique_ptr<FakeRealtimeProvider> addRealtimeVoiceDemo(FakeBackend& backend);

// The client's provider host (the demo's, no STUN server).
QJsonObject withRealtimeVoiceSettings(QJsonObject settings, const FakeRealtimeProvider& provider);
