/*
 * Lets a chat turn make the app act, and turns the app's result into the assistant's reply. A turn
 * with a known phrase is remembered under a new call id and sent out as a request; when the app
 * answers with that id, the turn is looked up, stored in its room with a reply and announced by an
 * event. Other turns go to the handler passed in. Two fixed routes for AI calls are registered as
 * well.
 */
#include "demo_app_actions.h"

#include "demo_ai_room.h"
#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

}  // namespace

std::unique_ptr<QObject> addAppActionsDemo(FakeBackend& backend, FakeHub& roomHub, FakeHub::Answerer otherwise,
                                           std::shared_ptr<DemoAiRooms> rooms) {
  auto owner = std::make_unique<QObject>();
  FakeHub* hub = &roomHub;
  auto requests = std::make_shared<int>(0);
  // The turn each request came from, by call id: its room and its words.
  struct Asked {
    QString room;
    QString text;
  };
  // Links the two hub handlers: the first adds a turn under its call id and the second takes it
  // out again.
  auto asked = std::make_shared<QHash<QString, Asked>>();
  hub->onInvoke(QStringLiteral("SendMessage"), [hub, requests, asked, rooms, otherwise](const QJsonArray& args) {
    const QJsonObject sent = args.at(0).toObject();
    const QString said = sent.value("message").toString();
    // Lower case serves the matching only; the user's own wording is kept for the room. The phrase
    // may stand anywhere, so "Please call Sam now" matches, and a turn with both phrases starts
    // the call.
    const QString text = said.toLower();
    QJsonObject request;
    if (text.contains(QStringLiteral("call sam")))
      request = QJsonObject{{"tool", "start_call"}, {"args", QJsonObject{{"target", "Sam"}, {"mode", "audio"}}}};
    else if (text.contains(QStringLiteral("make it dark")))
      request = QJsonObject{{"tool", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}};
    // Every other turn is the rooms' own.
    if (request.isEmpty()) return otherwise ? otherwise(args) : HubAnswer::ok();
    // A turn without a room starts one, as the rooms' own turns do; the
    // app's answer becomes its reply.
    QString room = sent.value("chatRoomId").toString();
    if (room.isEmpty() && rooms) room = rooms->newId();
    // The counter is raised before use, so the first id is "demo-action-1".
    const QString callId = QStringLiteral("demo-action-%1").arg(++*requests);
    // Remembered before the request goes out, so that the answer finds its turn however soon it
    // arrives.
    asked->insert(callId, Asked{room, said});
    request.insert("callId", callId);
    hub->sendEvent(QStringLiteral("ReceiveClientAction"), QJsonArray{request});
    return HubAnswer::ok();
  });
  // What the app answered, shown as the assistant's reply in the room that asked.
  hub->onInvoke(QStringLiteral("ClientActionResult"), [hub, asked, rooms](const QJsonArray& args) {
    const QJsonObject answer = args.at(0).toObject();
    // Taking the entry means a call id is good for one answer. An unknown or repeated id yields an
    // empty room, and the reply is then sent without being stored.
    const Asked from = asked->take(answer.value("callId").toString());
    // Said as an assistant would say it, not the app's answer as it came.
    const QString error = answer.value("error").toString();
    QString reply = QStringLiteral("Done — the app did it.");
    // A missing "ok" counts as false, and a refusal by the user gets a milder sentence than a
    // failure.
    if (!answer.value("ok").toBool())
      reply = error == u"user_declined" ? QStringLiteral("Okay, I left it as it was.")
                                        : QStringLiteral("The app could not do that (%1).").arg(error);
    QJsonObject event{{"chatRoomId", from.room}, {"message", reply}};
    if (rooms && !from.room.isEmpty()) {
      rooms->append(from.room, QJsonObject{{"sendMessage", from.text},
                                           {"receivedMessage", reply},
                                           {"createdDate", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
      // Looked up after the append, so the record sent with the event already contains this
      // exchange.
      if (const QJsonObject* record = rooms->find(from.room)) {
        // The provider name goes into a copy, which leaves the stored room as it was.
        QJsonObject withProvider = *record;
        withProvider.insert("resolvedProviderName", "Halvix AI");
        event.insert("chatRoom", withProvider);
      }
    }
    hub->sendEvent(QStringLiteral("ReceiveMessage"), QJsonArray{event});
    return HubAnswer::ok();
  });

  backend.on("POST", "/api/AiCall/confirm",
             demoOk(QJsonObject{{"approvalId", "demo-approval"},
                                {"message", "Up to 3 minutes, about 0.40 EUR from your AI-call credit."},
                                {"lineId", "demo-line"}}));
  // The 180 seconds match the three minutes promised by the confirm route; change both together.
  backend.on("POST", "/api/AiCall/place",
             demoOk(QJsonObject{{"accepted", true},
                                {"callId", "demo-ai-call"},
                                {"ringing", true},
                                {"decision", QJsonObject{{"maxSecondsAllowed", 180}}}}));
  return owner;
}
