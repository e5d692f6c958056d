#pragma once

// The demo's AI chat rooms: "demo-room" and two more (one with a code
// answer, one with a spoken reply), the AI chat hub on "/ChatHub" answering
// each "SendMessage" with a "ReceiveMessage" that carries the whole room,
// turns stored from this computer, renames kept on the device and deletes.

#include "support/fake_hub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class FakeBackend;

// The rooms the demo serves (every one by its id), for the demo areas that add to them.
struct DemoAiRooms {
  QList<QJsonObject> list;  // newest first

  QJsonObject* find(const QString& id);
  bool contains(const QString& id) const;
  QJsonArray all() const;
  // Adds a turn record, making the room (newest) when it does not exist yet.
  void append(const QString& id, const QJsonObject& turn);
  // An id no room has yet.
  QString newId() const;
};

// Owns the rooms' hub. A demo that shares the hub (the app actions') takes
// "SendMessage" over and hands what it does not answer itself to `answerTurn`.
class AiRoomDemo : public QObject {
public:
  FakeHub* hub = nullptr;
  FakeHub::Answerer answerTurn;
  std::shared_ptr<DemoAiRooms> rooms = std::make_shared<DemoAiRooms>();
};

std::unique_ptr<AiRoomDemo> addAiRoomDemo(FakeBackend& backend);

// The rooms' answer to a hub "SendMessage": the turn is added to its room (a
// new one when it names none) and the reply follows as "ReceiveMessage".
std::function<HubAnswer(const QJsonArray&)> demoAiRoomReplies(FakeHub* hub, std::shared_ptr<DemoAiRooms> rooms);
// The rooms behind an owner that addAiRoomDemo returned.
std::shared_ptr<DemoAiRooms> demoAiRoomsOf(QObject* owner);
