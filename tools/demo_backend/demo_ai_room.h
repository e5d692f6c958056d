#pragma once

// The demo's AI chat rooms: "demo-room" and two more (one with a code
// answer, one with a spoken reply), the AI chat hub on "/ChatHub" answering
// each "SendMessage" with a "ReceiveMessage" that carries the whole room,
// turns stored from this computer, renames kept on the device and deletes.

#include "support/fake_hub.h"

#include <QObject>

#include <memory>

class FakeBackend;

// Owns the rooms' hub. A demo that shares the hub (the app actions') takes
// "SendMessage" over and hands what it does not answer itself to `answerTurn`.
class AiRoomDemo : public QObject {
public:
  FakeHub* hub = nullptr;
  FakeHub::Answerer answerTurn;
};

std::unique_ptr<AiRoomDemo> addAiRoomDemo(FakeBackend& backend);
