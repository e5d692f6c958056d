#pragma once

// The AI calls of the demo account: a history with a call running now,
// ended calls of several outcomes, a refused one and one that left points
// unsaid; transcripts (one of them deletable), the answer policy (kept as
// the client saves it), and confirm and place answers, after which the new
// call is running. Asked to, the AI call hub on "/AiCallHub" screens one
// inbound call for the user a while after the sign-in: the caller and the
// assistant talk line by line, a take-over silences the assistant, a
// hang-up ends the call. The assistant joins and leaves call rooms when
// asked.

#include <QObject>

#include <memory>
#include <optional>

class FakeBackend;

// Owns the hub and the screened call's timers; with `screenAfterMs` the call
// comes that long after the first sign-in, once; without it the hub has no
// calls of its own.
std::unique_ptr<QObject> addAiCallsDemo(FakeBackend& backend, std::optional<int> screenAfterMs = std::nullopt);
