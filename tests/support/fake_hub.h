#pragma once

// A SignalR hub (JSON protocol) on the fake backend: its negotiate route and
// its websocket on the backend's TLS server. Tests script it: events sent in
// the order they are asked for, invocations recorded and answered with a
// result or an error (or never), drops without a close, close messages, and
// a silent mode in which the hub neither pings nor answers.

#include "support/fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWebSocket;

struct HubAnswer {
  std::optional<QJsonValue> result;
  QString error;       // non-empty: a completion with this error
  bool never = false;  // no completion at all

  static HubAnswer ok(QJsonValue value = QJsonValue::Null) { return {std::move(value), {}, false}; }
  static HubAnswer fail(QString text) { return {std::nullopt, std::move(text), false}; }
  static HubAnswer none() { return {std::nullopt, {}, true}; }
};

struct HubInvocation {
  QString target;
  QJsonArray arguments;
  QString invocationId;  // empty for a send
  int connection = 0;    // which handshake (1, 2, ...) it came over
};

class FakeHub : public QObject {
  Q_OBJECT
public:
  // Serves `path` ("/SomeHub") on `backend`.
  FakeHub(FakeBackend& backend, QString path, QObject* parent = nullptr);
  ~FakeHub() override;

  QString path() const { return m_path; }
  // https://127.0.0.1:PORT + path + query ("?userId=u1").
  QUrl url(const QString& query = {}) const;

  QList<RecordedRequest> negotiations() const;
  QList<RecordedRequest> upgrades() const { return m_upgrades; }
  // The websocket request of the connection of that handshake (1, 2, ...).
  std::optional<RecordedRequest> upgradeOf(int connection) const;
  // The handshakes whose connections are still open.
  QList<int> liveConnections() const;
  int handshakes() const { return m_handshakes; }
  int openConnections() const;
  // Runs the event loop until `count` handshakes happened in all (real time).
  bool waitForHandshakes(int count, Millis timeout = Millis(5000));

  // Answers invocations of `method` (case-insensitive); unscripted methods
  // get an error completion.
  using Answerer = std::function<HubAnswer(const QJsonArray& arguments)>;
  void onInvoke(const QString& method, Answerer answer);
  void onInvoke(const QString& method, HubAnswer answer);
  QList<HubInvocation> invocations() const { return m_invocations; }
  bool waitForInvocations(int count, Millis timeout = Millis(5000));
  // Completes a pending invocation later (after HubAnswer::none()).
  void complete(const QString& invocationId, const HubAnswer& answer);

  // To every open, handshaken connection.
  void sendEvent(const QString& target, const QJsonArray& arguments);
  // To the open connection of that handshake (1, 2, ...) only.
  void sendEventTo(int connection, const QString& target, const QJsonArray& arguments);
  void sendRaw(const QByteArray& records);
  void ping();
  int pingsReceived() const { return m_pingsReceived; }

  // Cuts every connection without a close frame or message.
  void dropAll();
  // A close message, then the websocket close.
  void closeAll(const QString& error = {}, bool allowReconnect = false);

  // No pings, no answers to invocations, no handshake answers.
  void setSilent(bool silent) { m_silent = silent; }
  // Refuse the handshake with this error (empty: accept).
  void setHandshakeError(QString error) { m_handshakeError = std::move(error); }
  // Handshakes wait for their answer until released; the number waiting.
  void holdHandshakes(bool hold) { m_holdHandshakes = hold; }
  int heldHandshakes() const;
  // Answers the held handshakes, and answers the next ones at once.
  void releaseHandshakes();

Q_SIGNALS:
  void handshaken(int connection);
  void invoked(const HubInvocation& invocation);

private:
  struct Peer {
    QPointer<QWebSocket> socket;
    int number = 0;
    bool handshaken = false;
    QByteArray buffer;
    RecordedRequest upgrade;
    bool held = false;  // a handshake waiting for its answer
  };
  void accept(QWebSocket* socket, const RecordedRequest& upgrade);
  void answerHandshake(Peer& peer);
  void onText(Peer& peer, const QString& text);
  void write(QWebSocket* socket, const QJsonObject& message);
  void answer(QWebSocket* socket, const QString& invocationId, const HubAnswer& answer);
  Peer* peerOf(const QWebSocket* socket);

  FakeBackend& m_backend;
  QString m_path;
  QList<RecordedRequest> m_upgrades;
  QList<Peer> m_peers;
  QList<std::pair<QString, Answerer>> m_answerers;
  QList<HubInvocation> m_invocations;
  QHash<QString, QPointer<QWebSocket>> m_waiting;  // invocation id → socket
  int m_handshakes = 0;
  int m_pingsReceived = 0;
  int m_nextConnection = 0;
  bool m_silent = false;
  QString m_handshakeError;
  bool m_holdHandshakes = false;
};
