#include "support/fake_ai_host_hub.h"

#include <QJsonDocument>
#include <QTest>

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
