#include "demo_app_actions.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

}  // namespace

void addAppActionsDemo(FakeBackend& backend, FakeHub& chatHub) {
  auto requests = std::make_shared<int>(0);
  // The room answers every message itself; a request to act follows it.
  QObject::connect(&chatHub, &FakeHub::invoked, &chatHub, [hub = &chatHub, requests](const HubInvocation& sent) {
    if (sent.target.compare(QStringLiteral("SendMessage"), Qt::CaseInsensitive) != 0) return;
    const QString text = sent.arguments.at(0).toObject().value("message").toString().toLower();
    QJsonObject request;
    if (text.contains(QStringLiteral("call sam")))
      request = QJsonObject{{"tool", "start_call"}, {"args", QJsonObject{{"target", "Sam"}, {"mode", "audio"}}}};
    else if (text.contains(QStringLiteral("make it dark")))
      request = QJsonObject{{"tool", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}};
    if (request.isEmpty()) return;
    request.insert("callId", QStringLiteral("demo-action-%1").arg(++*requests));
    QTimer::singleShot(900, hub,
                       [hub, request] { hub->sendEvent(QStringLiteral("ReceiveClientAction"), QJsonArray{request}); });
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
}
