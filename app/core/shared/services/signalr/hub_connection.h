#pragma once

// A client of one SignalR hub with the JSON protocol over a websocket.
//
// start() negotiates over the pinned HTTPS client, opens the websocket on the
// same trust (system roots plus the configured extra CAs, the pin checked on
// the websocket's certificate before the upgrade request goes out) and does
// the handshake. The access token is asked for on every negotiation, so also
// on every reconnection, and travels in the Authorization header only.
// While connected, pings go out when nothing else was sent for the
// keep-alive interval, and a hub silent for the server time-out counts as a
// lost connection. A lost connection is reconnected on the delays of the
// reconnect policy; a stop() or a policy that gives up closes it.
//
// All timing is on the app clock.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/signalr/hub_arguments.h"
#include "core/shared/services/signalr/hub_exception.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

enum class HubState { disconnected, connecting, connected, disconnecting, reconnecting };
QString hubStateName(HubState state);

struct HubConnectionOptions {
  // The hub's HTTPS address with its query, e.g. https://host/SomeHub?userId=u.
  QUrl url;
  // Asked before every negotiation; empty answers send no token.
  std::function<QCoro::Task<QString>()> accessTokenProvider;
  // Delay before the next reconnect attempt, given the attempts made since
  // the connection was lost; nullopt gives up. Empty: no reconnecting.
  std::function<std::optional<Millis>(int previousAttempts)> reconnectDelay;
  Millis serverTimeout{30000};
  Millis keepAliveInterval{15000};
  // Websocket opening plus handshake.
  Millis handshakeTimeout{15000};
  Millis negotiateTimeout{15000};
  Millis invokeTimeout{30000};
  Millis sendTimeout{10000};
};

class HubConnection : public QObject {
  Q_OBJECT
public:
  // A record still without its separator after this many bytes ends the
  // connection: the hub is not let to grow the buffer without bound.
  static constexpr qsizetype maxRecordBytes = 1024 * 1024;

  explicit HubConnection(HubConnectionOptions options, QObject* parent = nullptr);
  ~HubConnection() override;

  HubState state() const { return m_state; }
  bool isConnected() const { return m_state == HubState::connected; }
  QString connectionId() const { return m_connectionId; }
  const HubConnectionOptions& options() const { return m_options; }

  // Throws HubException; the connection is then disconnected again.
  QCoro::Task<> start();
  // Ends the connection, reconnecting included; waits for the close.
  QCoro::Task<> stop();

  // The hub method's result. Throws HubException: notConnected, server,
  // timeout (after `timeout`, the option when absent), connectionClosed.
  QCoro::Task<QJsonValue> invoke(QString method, QJsonArray arguments, std::optional<Millis> timeout = std::nullopt);
  // Completes when the message has been written to the network.
  QCoro::Task<> send(QString method, QJsonArray arguments, std::optional<Millis> timeout = std::nullopt);

  // Calls `handler` with each event `event` (case-insensitive) while
  // `context` lives; the arguments are read into the handler's parameter
  // types. Disconnect the returned handle to stop earlier.
  template <typename F>
  QMetaObject::Connection on(const QString& event, QObject* context, F handler) {
    return onArguments(event, context, HubArguments::Signature<decltype(&F::operator())>::wrap(std::move(handler)));
  }
  // The same with the raw argument list.
  QMetaObject::Connection onArguments(const QString& event, QObject* context,
                                      std::function<void(const QJsonArray&)> handler);

Q_SIGNALS:
  void stateChanged(HubState state);
  // The connection ended for good; `error` is empty after a plain stop().
  void closed(const QString& error);
  void reconnecting(const QString& error);
  void reconnected(const QString& connectionId);
  void eventReceived(const QString& target, const QJsonArray& arguments);

private:
  struct Transport;
  struct Pending {
    Completer<QJsonValue> completer;
    ClockTimer deadline;
  };

  void setState(HubState state);
  QCoro::Task<> connectTransport();
  void onText(quint64 generation, const QString& text);
  void onMessage(const QJsonObject& message);
  void onSocketGone(quint64 generation, const QString& error);
  void transportLost(QString error, bool mayReconnect);
  QCoro::Task<> reconnectLoop(QString error, quint64 life);
  void dropTransport();
  void failPending(const HubException& error);
  void completeClose(const QString& error);
  bool writeFrame(const QByteArray& frame);
  void restartKeepAlive();
  void restartServerTimeout();

  HubConnectionOptions m_options;
  HubState m_state = HubState::disconnected;
  QString m_connectionId;
  std::unique_ptr<Transport> m_transport;
  quint64 m_generation = 0;  // transports
  quint64 m_life = 0;        // start/stop cycles; a stale loop sees it moved
  quint64 m_nextInvocation = 0;
  QHash<QString, std::shared_ptr<Pending>> m_pending;
  std::optional<Completer<bool>> m_stopped;
  bool m_destroying = false;
};
