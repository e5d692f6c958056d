#pragma once

// The AI chat hub of the demo asking the app to act: "call Sam" in an AI
// chat is answered, beside the room's own reply, by a start_call request for
// the demo's connection Sam Example, "make it dark" by set_theme_mode.
// AI-spoken calls are confirmed (three minutes, a price) and placed, ringing.

class FakeBackend;
class FakeHub;

// Listens on `chatHub` (the AI rooms' "/ChatHub") and serves the AI call
// routes on `backend`.
void addAppActionsDemo(FakeBackend& backend, FakeHub& chatHub);
