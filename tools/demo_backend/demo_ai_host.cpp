#include "demo_ai_host.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

DemoAiHost::DemoAiHost(FakeBackend& backend) : hub(backend), engine(FakeAiEngine::Flavour::ollama) {
  engine.setModels({"llama3.2:3b", "qwen2.5:7b"});
  engine.setAnswer(QStringLiteral("Hello! This answer came from the model on your own computer."));
  // A download on the host page takes about five seconds, so its bar moves.
  engine.setPullPace(Millis(350));
  // A device's Test reaches this computer's host over a data channel on loopback.
  hub.relaySignalling();
  // The demo's kitchen hub is listed offline: its Test gets no answer.
  hub.setOfflineDevices({QStringLiteral("demo-kitchen-hub")});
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
  // Codex starts signed out: its sign-in prints an address, then keeps its
  // credentials in the demo's own CODEX_HOME.
  const QByteArray signInPage = backend.url(QStringLiteral("/demo/agent-sign-in")).toString().toUtf8();
  backend.on(QStringLiteral("GET"), QStringLiteral("/demo/agent-sign-in"),
             FakeReply::raw(200, "<html><body><h1>Demo sign-in</h1><p>Codex on your computer is signed in.</p></body></html>",
                            "text/html"));
  writeAgent(QStringLiteral("codex"),
             "if [ \"$1\" = login ]; then\n"
             "  echo 'Starting local login server on http://localhost:1455.'\n"
             "  echo 'If your browser did not open, navigate to this URL to authenticate: " +
                 signInPage +
                 "'\n"
                 "  sleep 4\n"
                 "  d=\"${CODEX_HOME:-$HOME/.codex}\"; mkdir -p \"$d\" && echo '{}' > \"$d/auth.json\"\n"
                 "  echo 'Successfully logged in'\n"
                 "  exit 0\n"
                 "fi\n"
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
  settings.insert("iceLocalAddresses", "127.0.0.1");
  if (agents.isValid()) settings.insert("aiHostAgentFolders", agents.path());
}

void DemoAiHost::forwardJobsTo(FakeHub* chatHub) {
  if (!chatHub) return;
  QObject::connect(&hub.hub(), &FakeHub::invoked, chatHub, [chatHub](const HubInvocation& inv) {
    if (inv.target == u"HostJobProgress")
      chatHub->sendEvent(inv.target, QJsonArray{QJsonObject{
                                         {"backend", inv.arguments.at(0)}, {"stage", inv.arguments.at(1)}, {"detail", inv.arguments.at(2)}}});
    else if (inv.target == u"HostLoginUrl")
      chatHub->sendEvent(inv.target, QJsonArray{QJsonObject{{"backend", inv.arguments.at(0)}, {"url", inv.arguments.at(1)}}});
  });
  QObject::connect(chatHub, &FakeHub::handshaken, chatHub, [chatHub](int connection) {
    QTimer::singleShot(1200, chatHub, [chatHub, connection] {
      chatHub->sendEventTo(connection, QStringLiteral("HostJobProgress"),
                           QJsonArray{QJsonObject{{"backend", "ollama"},
                                                  {"stage", "pulling"},
                                                  {"detail", R"({"status":"pulling","completed":1288490188,"total":2019393189})"}}});
    });
  });
}

std::unique_ptr<DemoAiHost> addDemoAiHost(FakeBackend& backend) { return std::make_unique<DemoAiHost>(backend); }
