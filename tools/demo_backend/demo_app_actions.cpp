#include "demo_app_actions.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString compact(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

std::unique_ptr<QObject> addAppActionsDemo(FakeBackend& backend, FakeHub& roomHub, FakeHub::Answerer otherwise) {
  auto owner = std::make_unique<QObject>();
  FakeHub* hub = &roomHub;
  auto requests = std::make_shared<int>(0);
  auto askingRoom = std::make_shared<QString>(QStringLiteral("demo-room"));
  hub->onInvoke(QStringLiteral("SendMessage"), [hub, requests, askingRoom, otherwise](const QJsonArray& args) {
    const QJsonObject sent = args.at(0).toObject();
    const QString text = sent.value("message").toString().toLower();
    QJsonObject request;
    if (text.contains(QStringLiteral("call sam")))
      request = QJsonObject{{"tool", "start_call"}, {"args", QJsonObject{{"target", "Sam"}, {"mode", "audio"}}}};
    else if (text.contains(QStringLiteral("make it dark")))
      request = QJsonObject{{"tool", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}};
    // Every other turn is the rooms' own.
    if (request.isEmpty()) return otherwise ? otherwise(args) : HubAnswer::ok();
    *askingRoom = sent.value("chatRoomId").toString();
    request.insert("callId", QStringLiteral("demo-action-%1").arg(++*requests));
    hub->sendEvent(QStringLiteral("ReceiveClientAction"), QJsonArray{request});
    return HubAnswer::ok();
  });
  // What the app answered, shown as the assistant's reply in the room that asked.
  hub->onInvoke(QStringLiteral("ClientActionResult"), [hub, askingRoom](const QJsonArray& args) {
    const QJsonObject answer = args.at(0).toObject();
    hub->sendEvent(QStringLiteral("ReceiveMessage"),
                   QJsonArray{QJsonObject{{"chatRoomId", *askingRoom},
                                          {"message", QStringLiteral("The app answered: ") + compact(answer)}}});
    return HubAnswer::ok();
  });

  backend.on("POST", "/api/AiCall/confirm",
             demoOk(QJsonObject{{"approvalId", "demo-approval"},
                                {"message", "Up to 3 minutes, about 0.40 EUR from your AI-call credit."},
                                {"lineId", "demo-line"}}));
  backend.on("POST", "/api/AiCall/place",
             demoOk(QJsonObject{{"accepted", true},
                                {"callId", "demo-ai-call"},
                                {"ringing", true},
                                {"decision", QJsonObject{{"maxSecondsAllowed", 180}}}}));
  return owner;
}
