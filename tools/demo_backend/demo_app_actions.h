#pragma once

// The AI chat hub of the demo asking the app to act: "call Sam" in an AI
// chat is answered by a start_call request for the demo's connection Sam
// Example, "make it dark" by set_theme_mode; the app's answer is echoed
// back as the assistant's reply. AI-spoken calls are confirmed (three
// minutes, a price) and placed, ringing.

#include "support/fake_hub.h"

#include <memory>

class FakeBackend;
class QObject;
struct DemoAiRooms;

// Answers on the AI chat rooms' `hub` (the other turns go to `otherwise`,
// the rooms' own answer; a request's turn is kept in `rooms`) and serves the
// AI call routes on `backend`.
std::unique_ptr<QObject> addAppActionsDemo(FakeBackend& backend, FakeHub& hub, FakeHub::Answerer otherwise,
                                           std::shared_ptr<DemoAiRooms> rooms);
