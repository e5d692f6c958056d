#include "demo_ai_room.h"

#include "demo_hub_pings.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString hoursAgo(int hours) {
  return QDateTime::currentDateTimeUtc().addSecs(-3600 * hours).toString(Qt::ISODateWithMs);
}

QJsonObject turn(const QString& user, const QString& reply, const QString& at) {
  return {{"sendMessage", user}, {"receivedMessage", reply}, {"createdDate", at}};
}


QString replyTo(const QString& text) {
  const QString lower = text.toLower();
  // The home box's suggestions get the answers they ask for, typed or tapped.
  if (lower.contains("everything off")) return QStringLiteral("Done: **every device** is off now.");
  if (lower.contains("living room")) return QStringLiteral("The **living room lights** are on.");
  if (lower.contains("kitchen")) return QStringLiteral("The **kitchen plug** is off. Say *turn on the kitchen plug* to switch it.");
  if (lower.contains("script") || lower.contains("code"))
    return QStringLiteral("Here is a scene you can paste:\n\n```yaml\nscene: evening\nlamps: on\nheater: 21\n```\n");
  return QStringLiteral("In the demo every device answers. The living room lamp is on and today's use is 4.2 kWh.");
}

// A reply that shows every kind of block: headings, a table, a quote, two
// code blocks, a picture carried in the reply itself and a link.
QString richReply() {
  QImage picture(96, 64, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixelColor(x, y, QColor::fromHsv(170 + x / 3, 140 + y, 210));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return QStringLiteral(
             "# Evening scene\n\nHere is what the scene does and how to run it.\n\n## Steps\n\n"
             "| Device | Room | At |\n|---|---|---|\n| Lamp | Living room | 21:00 |\n| Heater | Bathroom | 21:30 |\n"
             "| Blinds | Bedroom | 22:00 |\n\n> The heater stays off while a window is open.\n\n"
             "### As a script\n\n```python\n# start the evening scene\nscene = home.scene(\"evening\")\n"
             "scene.start(delay=30)  # seconds\n```\n\nOr from the terminal:\n\n"
             "```bash\nhalvix scene start evening --delay 30\n```\n\n"
             "![The living room at 21:00](data:image/png;base64,") +
         QString::fromLatin1(png.toBase64()) +
         QStringLiteral(")\n\nRead more in [the scenes guide](https://example.com/halvix/scenes).");
}

}  // namespace

QJsonObject* DemoAiRooms::find(const QString& id) {
  for (QJsonObject& r : list)
    if (r.value("id").toString() == id) return &r;
  return nullptr;
}

QJsonArray DemoAiRooms::all() const {
  QJsonArray out;
  for (const QJsonObject& r : list) out.append(r);
  return out;
}

void DemoAiRooms::append(const QString& id, const QJsonObject& t) {
  QJsonObject* room = find(id);
  if (!room) {
    list.prepend(QJsonObject{{"id", id}, {"server", "halvix"}, {"model", "halvix-mini"}, {"createdDate", hoursAgo(0)},
                             {"messages", QJsonArray{}}});
    room = &list.first();
  }
  QJsonArray messages = room->value("messages").toArray();
  messages.append(t);
  room->insert("messages", messages);
}

QString DemoAiRooms::newId() const {
  for (int n = static_cast<int>(list.size()) + 1;; ++n) {
    const QString id = QStringLiteral("demo-room-%1").arg(n);
    if (!contains(id)) return id;
  }
}

bool DemoAiRooms::contains(const QString& id) const {
  for (const QJsonObject& r : list)
    if (r.value("id").toString() == id) return true;
  return false;
}

std::shared_ptr<DemoAiRooms> demoAiRoomsOf(QObject* owner) {
  auto* held = dynamic_cast<AiRoomDemo*>(owner);
  return held ? held->rooms : nullptr;
}

std::unique_ptr<AiRoomDemo> addAiRoomDemo(FakeBackend& backend) {
  auto owner = std::make_unique<AiRoomDemo>();
  const std::shared_ptr<DemoAiRooms> rooms = owner->rooms;
  rooms->list = {
      QJsonObject{{"id", "demo-room"}, {"server", "openai"}, {"model", "demo"}, {"createdDate", hoursAgo(24)},
                  {"messages", QJsonArray{turn("What can you do?", "I can switch your devices and answer questions.",
                                               hoursAgo(24)),
                                          turn("Show me the evening scene", richReply(), hoursAgo(23))}}},
      QJsonObject{{"id", "demo-room-scenes"}, {"server", "halvix"}, {"model", "halvix-mini"},
                  {"createdDate", hoursAgo(3)},
                  {"messages", QJsonArray{turn("Write me an evening scene script", replyTo("script"), hoursAgo(3))}}},
      QJsonObject{{"id", "demo-room-energy"}, {"server", "halvix"}, {"model", "halvix-mini"},
                  {"createdDate", hoursAgo(48)},
                  {"messages", QJsonArray{turn("How much energy did we use?",
                                               "About 4.2 kWh today, a little less than yesterday.", hoursAgo(48))}}},
  };
  // Every room by its id, also those made later; the exact routes below win over these.
  const auto idOf = [](const RecordedRequest& r) {
    return QUrl::fromPercentEncoding(r.path.mid(QStringLiteral("/ChatRoom/").size()).toUtf8());
  };
  backend.on("GET", "/ChatRoom/*", [rooms, idOf](const RecordedRequest& r) {
    const QJsonObject* room = rooms->find(idOf(r));
    return room ? ok(*room) : FakeReply::json(QJsonObject{{"success", false}, {"message", "Room not found"}}, 404);
  });
  backend.on("DELETE", "/ChatRoom/*", [rooms, idOf](const RecordedRequest& r) {
    const QString id = idOf(r);
    rooms->list.removeIf([&](const QJsonObject& room) { return room.value("id").toString() == id; });
    return ok(true);
  });
  backend.on("GET", "/ChatRoom/getByUserId", [rooms](const RecordedRequest&) { return ok(rooms->all()); });
  backend.on("GET", "/ChatRoom/latest", [rooms](const RecordedRequest&) { return ok(rooms->all()); });
  backend.on("POST", "/ChatRoom/appendTurn", [rooms](const RecordedRequest& r) {
    QString id = r.query.queryItemValue("chatRoomId");
    if (id.isEmpty()) id = rooms->newId();
    const QJsonObject body = r.json();
    rooms->append(id, turn(body.value("userMessage").toString(), body.value("assistantMessage").toString(), hoursAgo(0)));
    return ok(QJsonObject{{"chatRoomId", id}});
  });
  backend.on("POST", "/ChatRoom/sendMessage", [rooms](const RecordedRequest& r) {
    QString id = r.query.queryItemValue("chatRoomId");
    if (id.isEmpty()) id = rooms->newId();
    const QString text = r.json().value("message").toString();
    rooms->append(id, turn(text, replyTo(text), hoursAgo(0)));
    return ok(QJsonObject{{"chatRoom", *rooms->find(id)}, {"resolvedProviderName", "Halvix AI"}});
  });

  auto* hub = new FakeHub(backend, QStringLiteral("/ChatHub"), owner.get());
  DemoHubPings::keepAlive(*hub);
  hub->onInvoke(QStringLiteral("SetActiveChatRoom"), HubAnswer::ok());
  hub->onInvoke(QStringLiteral("ClearActiveChatRoom"), HubAnswer::ok());
  hub->onInvoke(QStringLiteral("ClientActionResult"), HubAnswer::ok());
  owner->hub = hub;
  owner->answerTurn = demoAiRoomReplies(hub, rooms);
  hub->onInvoke(QStringLiteral("SendMessage"), owner->answerTurn);
  return owner;
}

std::function<HubAnswer(const QJsonArray&)> demoAiRoomReplies(FakeHub* hub, std::shared_ptr<DemoAiRooms> rooms) {
  return [hub, rooms](const QJsonArray& args) {
    const QJsonObject sent = args.at(0).toObject();
    QString id = sent.value("chatRoomId").toString();
    // A message without a room starts one.
    if (id.isEmpty()) id = rooms->newId();
    const QString text = sent.value("message").toString();
    rooms->append(id, turn(text, replyTo(text), hoursAgo(0)));
    // The reply follows a moment later, as the AI takes its time.
    QTimer::singleShot(700, hub, [hub, rooms, id, text] {
      const QJsonObject* room = rooms->find(id);
      if (!room) return;
      QJsonObject withProvider = *room;
      withProvider.insert("resolvedProviderName", "Halvix AI");
      hub->sendEvent(QStringLiteral("ReceiveMessage"),
                     QJsonArray{QJsonObject{{"chatRoomId", id}, {"message", replyTo(text)}, {"chatRoom", withProvider}}});
    });
    return HubAnswer::ok();
  };
}
