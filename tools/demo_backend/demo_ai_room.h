#pragma once

// The demo's AI chat rooms: "demo-room" and two more (one with a code
// answer, one with a spoken reply), the AI chat hub on "/ChatHub" answering
// each "SendMessage" with a "ReceiveMessage" that carries the whole room,
// turns stored from this computer, renames kept on the device and deletes.

#include <QObject>

#include <memory>

class FakeBackend;

// The hub lives as long as the returned owner.
std::unique_ptr<QObject> addAiRoomDemo(FakeBackend& backend);
