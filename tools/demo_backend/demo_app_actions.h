#pragma once

// The AI chat hub of the demo asking the app to act: "call Sam" in an AI
// chat is answered by a start_call request for the demo's connection Sam
// Example, "make it dark" by set_theme_mode; the app's answer is echoed
// back as the assistant's reply. AI-spoken calls are confirmed (three
// minutes, a price) and placed, ringing.

#include <memory>

class FakeBackend;
class QObject;

#include <QJsonArray>

#include <functional>

struct HubAnswer;

// Serves "/ChatHub" and the AI call routes on `backend`; the returned object
// owns the hub. A message that asks for no action goes to `otherwise` when
// given (the rooms' replies, made for this hub), else gets a hint.
std::unique_ptr<QObject> addAppActionsDemo(
    FakeBackend& backend, std::function<std::function<HubAnswer(const QJsonArray&)>(class FakeHub*)> otherwise = {});
