#pragma once

// The backend's AI host hub on the fake backend ("/AiHostHub"): it records
// what the host invokes (registrations, heartbeats, replies), answers each
// with success unless told otherwise, calls the host's methods as the server
// relays them, and drops the connection on request.

#include "support/fake_hub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One reply of the host to a request: "ResultChunk", "ChatComplete" or "ChatError".
struct HostReply {
  QString method;
  QString text;
};

class FakeAiHostHub : public QObject {
  Q_OBJECT
public:
  static constexpr const char* hostMethods[] = {"RegisterHost", "Heartbeat",       "WebRtcToClient", "ResultChunk",
                                                "ChatComplete", "ChatError",       "HostJobProgress", "HostLoginUrl"};

  explicit FakeAiHostHub(FakeBackend& backend, QObject* parent = nullptr);

  FakeHub& hub() { return m_hub; }
  // The payloads of every "RegisterHost" so far.
  QList<QJsonObject> registrations() const;
  int heartbeats() const;
  // The host's replies for one correlation id, in order.
  QList<HostReply> repliesFor(const QString& correlationId) const;
  // Waits (real time) until the request got its final reply; the replies.
  QList<HostReply> waitForFinal(const QString& correlationId, Millis timeout = Millis(10000)) const;
  bool waitForRegistrations(int count, Millis timeout = Millis(10000)) const;

  // Relays a request to every host connection as "RunRequest" (JSON text).
  void runRequest(const QJsonObject& payload);
  void call(const QString& method, const QJsonArray& arguments) { m_hub.sendEvent(method, arguments); }
  // Cuts every connection without a close.
  void drop() { m_hub.dropAll(); }
  // Makes the next `method` invocations fail (or hang) from now on.
  void answerWith(const QString& method, HubAnswer answer);

private:
  FakeBackend& m_backend;
  FakeHub m_hub;
};
