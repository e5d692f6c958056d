#pragma once

// The direct channel's world: the AI host world with the hub relaying the
// signalling, candidates on 127.0.0.1 only and an engine that answers each
// chat with "echo:" and its last message, after "slow:N" waits N ms of the
// app clock first.

#include "ai_host_world.h"

#include <QJsonArray>

class DirectChannelWorld : public AiHostWorld {
protected:
  QJsonObject extraSettings() const override {
    QJsonObject s = AiHostWorld::extraSettings();
    s.insert("iceLocalAddresses", "127.0.0.1");
    return s;
  }

  void SetUp() override {
    AiHostWorld::SetUp();
    aiHub->relaySignalling();
    ollama.on(QStringLiteral("/v1/chat/completions"), [](const EngineRequest& r) {
      const QJsonArray messages = r.json().value("messages").toArray();
      const QString content = messages.isEmpty() ? QString() : messages.last().toObject().value("content").toString();
      const QByteArray body = FakeAiEngine::oneShotBody(QStringLiteral("echo:") + content, std::pair{3, 4});
      if (content.startsWith(u"slow:")) return EngineReply::stream({body}, Millis(content.mid(5).toInt()));
      return EngineReply::text(200, body);
    });
  }

  // The first choice's content of a completion text.
  static QString contentOf(const QJsonValue& result) {
    const QJsonObject o = QJsonDocument::fromJson(result.toString().toUtf8()).object();
    return o.value("choices").toArray().at(0).toObject().value("message").toObject().value("content").toString();
  }
  static QJsonObject chatRequest(const QString& content) {
    return {{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", content}}}}};
  }
};
