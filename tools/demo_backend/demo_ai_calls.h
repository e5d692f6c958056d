#pragma once

// The AI calls of the demo account: a history with a call running now,
// ended calls of several outcomes, a refused one and one that left points
// unsaid; transcripts (one of them deletable), the answer policy (kept as
// the client saves it), and confirm and place answers, after which the new
// call is running. The AI call hub on "/AiCallHub" screens an inbound call
// for the user a few seconds after the sign-in and again now and then: the
// caller and the assistant talk line by line, a take-over silences the
// assistant, a hang-up ends the call. The assistant joins and leaves call
// rooms when asked.

#include <QObject>

#include <memory>

class FakeBackend;

// Owns the hub and the screened calls' timers; `screening` false leaves the
// hub without calls of its own.
std::unique_ptr<QObject> addAiCallsDemo(FakeBackend& backend, bool screening = true);
