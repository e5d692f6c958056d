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

std::unique_ptr<QObject> addAppActionsDemo(
    FakeBackend& backend, std::function<std::function<HubAnswer(const QJsonArray&)>(FakeHub*)> otherwise) {
  auto owner = std::make_unique<QObject>();
  auto* hub = new FakeHub(backend, QStringLiteral("/ChatHub"), owner.get());
  const std::function<HubAnswer(const QJsonArray&)> replies = otherwise ? otherwise(hub) : nullptr;
  auto requests = std::make_shared<int>(0);
  hub->onInvoke(QStringLiteral("SetActiveChatRoom"), HubAnswer::ok());
  hub->onInvoke(QStringLiteral("ClearActiveChatRoom"), HubAnswer::ok());
  hub->onInvoke(QStringLiteral("SendMessage"), [hub, requests, replies](const QJsonArray& args) {
    const QJsonObject sent = args.at(0).toObject();
    const QString room = sent.value("chatRoomId").toString();
    const QString text = sent.value("message").toString().toLower();
    QJsonObject request;
    if (text.contains(QStringLiteral("call sam")))
      request = QJsonObject{{"tool", "start_call"}, {"args", QJsonObject{{"target", "Sam"}, {"mode", "audio"}}}};
    else if (text.contains(QStringLiteral("make it dark")))
      request = QJsonObject{{"tool", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}};
    if (request.isEmpty() && replies) return replies(args);
    if (request.isEmpty()) {
      hub->sendEvent(QStringLiteral("ReceiveMessage"),
                     QJsonArray{QJsonObject{{"chatRoomId", room},
                                            {"message", "Try \"call Sam\" or \"make it dark\"."}}});
      return HubAnswer::ok();
    }
    request.insert("callId", QStringLiteral("demo-action-%1").arg(++*requests));
    hub->sendEvent(QStringLiteral("ReceiveClientAction"), QJsonArray{request});
    return HubAnswer::ok();
  });
  // What the app answered, shown as the assistant's reply.
  hub->onInvoke(QStringLiteral("ClientActionResult"), [hub](const QJsonArray& args) {
    const QJsonObject answer = args.at(0).toObject();
    hub->sendEvent(QStringLiteral("ReceiveMessage"),
                   QJsonArray{QJsonObject{{"chatRoomId", "demo-room"},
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
