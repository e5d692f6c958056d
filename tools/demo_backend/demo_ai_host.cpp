#include "demo_ai_host.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>

#include <cstdio>

DemoAiHost::DemoAiHost(FakeBackend& backend) : hub(backend), engine(FakeAiEngine::Flavour::ollama) {
  engine.setModels({"llama3.2:3b", "qwen2.5:7b"});
  engine.setAnswer(QStringLiteral("Hello! This answer came from the model on your own computer."));
  // A download on the host page takes about five seconds, so its bar moves.
  engine.setPullPace(Millis(350));
  const auto writeAgent = [this](const QString& name, const QByteArray& body) {
    QFile f(QDir(agents.path()).filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write("#!/bin/sh\n# A demo agent: it answers every chat with one fixed text.\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  };
  writeAgent(QStringLiteral("claude"),
             "echo '{\"type\":\"result\",\"is_error\":false,\"result\":\"Hello! Claude Code on your computer "
             "answered this chat.\"}'\n");
  writeAgent(QStringLiteral("codex"),
             "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && echo 'Hello! Codex on your computer answered this chat.' > \"$2\"; "
             "shift; done\n");
  QTcpServer probe;
  if (probe.listen(QHostAddress::LocalHost)) closedPort = probe.serverPort();
  QObject::connect(&hub.hub(), &FakeHub::invoked, &hub, [](const HubInvocation& inv) {
    if (inv.target != u"RegisterHost") return;
    const QJsonObject payload = inv.arguments.at(0).toObject();
    QStringList backends;
    for (const QJsonValue& b : payload.value("backends").toArray()) backends << b.toObject().value("id").toString();
    std::printf("ai host registered: %s (%s)\n", qPrintable(payload.value("deviceId").toString()),
                qPrintable(backends.join(", ")));
    std::fflush(stdout);
  });
}

void DemoAiHost::addSettings(QJsonObject& settings, const QString& demoUserId) const {
  settings.insert("aiHostOllamaPort", QString::number(engine.port()));
  settings.insert("aiHostLmStudioPort", QString::number(closedPort));
  settings.insert("aiHostDefaultOnFor", demoUserId);
  if (agents.isValid()) settings.insert("aiHostAgentFolders", agents.path());
}

std::unique_ptr<DemoAiHost> addDemoAiHost(FakeBackend& backend) { return std::make_unique<DemoAiHost>(backend); }
