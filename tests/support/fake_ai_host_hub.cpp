#include "support/fake_ai_host_hub.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimer>

FakeAiHostHub::FakeAiHostHub(FakeBackend& backend, QObject* parent)
    : QObject(parent), m_backend(backend), m_hub(backend, QStringLiteral("/AiHostHub")) {
  for (const char* method : hostMethods) m_hub.onInvoke(QString::fromLatin1(method), HubAnswer::ok());
}

QList<QJsonObject> FakeAiHostHub::registrations() const {
  QList<QJsonObject> out;
  for (const HubInvocation& inv : m_hub.invocations())
    if (inv.target == u"RegisterHost") out << inv.arguments.at(0).toObject();
  return out;
}

int FakeAiHostHub::heartbeats() const {
  int n = 0;
  for (const HubInvocation& inv : m_hub.invocations())
    if (inv.target == u"Heartbeat") ++n;
  return n;
}

QList<HostReply> FakeAiHostHub::repliesFor(const QString& correlationId) const {
  QList<HostReply> out;
  for (const HubInvocation& inv : m_hub.invocations()) {
    if (inv.target != u"ResultChunk" && inv.target != u"ChatComplete" && inv.target != u"ChatError") continue;
    if (inv.arguments.at(0).toString() == correlationId) out << HostReply{inv.target, inv.arguments.at(1).toString()};
  }
  return out;
}

QList<HostReply> FakeAiHostHub::waitForFinal(const QString& correlationId, Millis timeout) const {
  (void)QTest::qWaitFor(
      [&] {
        const QList<HostReply> replies = repliesFor(correlationId);
        return !replies.isEmpty() && replies.last().method != u"ResultChunk";
      },
      static_cast<int>(timeout.count()));
  return repliesFor(correlationId);
}

bool FakeAiHostHub::waitForRegistrations(int count, Millis timeout) const {
  return QTest::qWaitFor([&] { return registrations().size() >= count; }, static_cast<int>(timeout.count()));
}

void FakeAiHostHub::runRequest(const QJsonObject& payload) {
  m_hub.sendEvent(QStringLiteral("RunRequest"),
                  QJsonArray{QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))});
}

void FakeAiHostHub::answerWith(const QString& method, HubAnswer answer) { m_hub.onInvoke(method, std::move(answer)); }

int FakeAiHostHub::hostConnection(const QString& deviceId) const {
  int last = 0;
  int named = 0;
  for (const HubInvocation& inv : m_hub.invocations()) {
    if (inv.target != u"RegisterHost") continue;
    if (!m_hub.liveConnections().contains(inv.connection)) continue;
    last = inv.connection;
    if (inv.arguments.at(0).toObject().value(u"deviceId").toString() == deviceId) named = inv.connection;
  }
  return named ? named : last;
}

void FakeAiHostHub::relaySignalling() {
  connect(&m_hub, &FakeHub::invoked, this, [this](const HubInvocation& inv) { m_current = inv.connection; });
  m_hub.onInvoke(QStringLiteral("WebRtcToHost"), [this](const QJsonArray& args) {
    const int host = m_offline.contains(args.at(0).toString()) ? 0 : hostConnection(args.at(0).toString());
    if (!host) return HubAnswer::fail(QStringLiteral("host offline"));
    QJsonArray out{QStringLiteral("client-%1").arg(m_current), args.at(1), args.at(2)};
    const QString requester = m_requesterOf ? m_requesterOf(m_current) : QString();
    if (!requester.isEmpty() && args.at(1).toString() == u"offer") out.append(requester);
    m_relayed << QStringLiteral("WebRtcFromClient ") + args.at(1).toString();
    m_hub.sendEventTo(host, QStringLiteral("WebRtcFromClient"), out);
    return HubAnswer::ok();
  });
  m_hub.onInvoke(QStringLiteral("WebRtcToClient"), [this](const QJsonArray& args) {
    const QString client = args.at(0).toString();
    if (!client.startsWith(u"client-")) return HubAnswer::fail(QStringLiteral("unknown client"));
    const int connection = client.mid(7).toInt();
    const QJsonArray out{args.at(1), args.at(2)};
    const QString kind = args.at(1).toString();
    const auto deliver = [this, connection, out, kind] {
      m_relayed << QStringLiteral("WebRtcFromHost ") + kind;
      m_hub.sendEventTo(connection, QStringLiteral("WebRtcFromHost"), out);
    };
    if (kind == u"answer" && m_answerDelayMs > 0)
      QTimer::singleShot(m_answerDelayMs, this, deliver);
    else
      deliver();
    return HubAnswer::ok();
  });
}
