#pragma once

// The AI calls of the demo account: a history with a call running now,
// ended calls of several outcomes, a refused one and one that left points
// unsaid; transcripts (one of them deletable), the answer policy, and
// confirm and place answers, after which the new call is running.

class FakeBackend;

void addAiCallsDemo(FakeBackend& backend);
