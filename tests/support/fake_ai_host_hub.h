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

#include <functional>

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

  // The direct channel's signalling as the server relays it: a client's
  // "WebRtcToHost"(host device id, kind, payload) reaches the connection
  // that registered that device (the last registering one when none did)
  // as "WebRtcFromClient"("client-N", kind, payload[, requester]), N the
  // client's handshake; the host's "WebRtcToClient"("client-N", kind,
  // payload) reaches that connection as "WebRtcFromHost"(kind, payload).
  void relaySignalling();
  // The requester named after the offer's arguments, by the client's
  // handshake; empty names nobody (three arguments).
  void setRequesterOf(std::function<QString(int connection)> requesterOf) { m_requesterOf = std::move(requesterOf); }
  // Holds each "answer" for a client this long (real time), while the
  // host's candidates go on at once.
  void delayAnswers(int ms) { m_answerDelayMs = ms; }
  // Device ids no host answers for: an offer to one fails as the server's would.
  void setOfflineDevices(QStringList ids) { m_offline = std::move(ids); }
  // What the relay carried: "WebRtcFromClient offer", "WebRtcFromHost ice", ...
  QStringList relayed() const { return m_relayed; }
  // The connection that registered `deviceId` (0: none).
  int hostConnection(const QString& deviceId) const;

private:
  FakeBackend& m_backend;
  FakeHub m_hub;
  int m_current = 0;
  std::function<QString(int)> m_requesterOf;
  int m_answerDelayMs = 0;
  QStringList m_relayed;
  QStringList m_offline;
};
