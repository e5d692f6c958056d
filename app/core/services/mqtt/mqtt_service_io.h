#pragma once

// The one MQTT connection of the device cloud for the active account: socket
// commands out, the state of every device of the account in (one
// subscription to the user's topic tree, turned into callbacks by the
// router). Screens register callback sets under a tag; the client stays
// connected while the user moves between screens and is closed only before
// the active account changes.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/services/mqtt/mqtt_routing.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PahoMqttClient;
enum class NetworkLink;
class QTemporaryFile;

// What an attempt decides before it builds a client.
enum class MqttConnectBind {
  noSession,   // no user id or no access token: do not connect
  staleEpoch,  // the active account changed while the session was read
  bind,
};

QString mqttUserNamespaceFilter(const QString& userId);                  // "halvix/u/<user>/#"
QString mqttDeviceClientId(const QString& userId, qint64 msSinceEpoch);  // "app-<user>-<ms>"
// "halvix/u/<user>/cmd/<device>/socket"; none when either id is empty or
// holds "/", "+", "#" or NUL, which would move the command to another topic.
std::optional<QString> mqttCommandTopic(const QString& userId, const QString& deviceId);
// The wait before the next attempt after `failures` consecutive failures:
// 2^n s (n clamped to 1..7) plus the wall clock's milliseconds as jitter,
// at most 120 s.
Millis mqttReconnectDelay(int failures, qint64 wallMsSinceEpoch);

// The optional callbacks of `MqttService::connect`. One left empty keeps
// what the tag's earlier registration gave.
struct MqttNamedHandlers {
  MqttDeviceHandlers::TemperatureFn onTemperature;
  MqttDeviceHandlers::AliveFn onTemperatureAlive;
  MqttDeviceHandlers::KindReadingFn onDetectorReading;
  MqttDeviceHandlers::KindAliveFn onDetectorAlive;
  MqttDeviceHandlers::KindReadingFn onCoverReading;
  MqttDeviceHandlers::KindAliveFn onCoverAlive;
  MqttDeviceHandlers::ReadingFn onVoiceHub;
  MqttDeviceHandlers::AliveFn onVoiceHubAlive;
};

// What the service reads from the rest of the application.
struct MqttServicePorts {
  std::function<QCoro::Task<QString>()> sessionUserId;  // empty when signed out
  std::function<QCoro::Task<QString>()> accessToken;    // fetched for every attempt
  std::function<quint64()> accountEpoch;
  // The session store and the REST client's fresh token.
  static MqttServicePorts defaults();
};

class MqttService : public QObject {
public:
  explicit MqttService(AccountSession::Key);
  static MqttService& instance();
  ~MqttService() override;

  // A broker that stops answering is dropped within two keep-alives: 10 s
  // each, so the dashboard shows the link lost within the 30 s in which the
  // hubs notice a silent server. The setting "mqttKeepAliveSeconds" changes it.
  static int keepAliveSeconds();

  // Registers the callbacks under `tag` and runs one connection attempt;
  // completes when that attempt is over, connected or not. The callbacks die
  // with `owner` (when it is given); a callback left empty keeps the one the
  // tag's earlier registration gave.
  QCoro::Task<> connect(QObject* owner, MqttDeviceHandlers::AliveFn onAlive,
                        MqttDeviceHandlers::ConnectionStateFn onConnectionState, MqttDeviceHandlers::SocketFn onSocket,
                        QString tag, MqttNamedHandlers named = MqttNamedHandlers());
  // Closes the connection before the active account changes. The callback
  // sets stay for the next connect.
  void disconnect();
  bool isConnected() const;
  // Whether the live account's link is up, for screens that outlive an
  // account. False while that account's session ends: its link is going
  // (and tells its listeners so), and asking must not make it again.
  static bool liveConnected();

  // True when the broker acknowledged the command (QoS 1). False when not
  // connected, when the user id or `deviceId` would change the topic, or
  // when the connection went before the acknowledgement: the caller then
  // takes another path, and a queued command stays queued.
  QCoro::Task<bool> publishCommand(QString deviceId, nlohmann::ordered_json payload);
  QCoro::Task<bool> changeSocketStatus(QString deviceId, QString socketId, bool status);

  // Registers callbacks under `tag` like connect(), without wanting the
  // connection: they hear of the client that the screens connect.
  void observe(QObject* owner, MqttDeviceHandlers handlers, QString tag);

  // True while the callbacks hear a retained copy: a state the broker kept
  // from before the subscription, not a change that just happened.
  bool isDeliveringRetained() const { return m_deliveringRetained; }

  // Observation for tests and diagnostics.
  bool isConnecting() const { return m_connecting; }
  bool isWanted() const { return m_wanted; }
  bool hasReconnectPending() const { return m_reconnectTimer.isActive(); }
  int failureCount() const { return m_failures; }
  QString boundUserId() const { return m_userId; }
  QStringList tags() const;

  void setPorts(MqttServicePorts ports);

private:
  struct Registration {
    QString tag;
    QPointer<QObject> owner;
    bool owned = false;
    MqttDeviceHandlers handlers;
  };

  void registerHandlers(QObject* owner, MqttDeviceHandlers handlers, const QString& tag);
  QCoro::Task<> attemptConnect();
  std::unique_ptr<PahoMqttClient> buildClient(const QString& userId, const QString& token);
  QString trustStorePath();
  void onConnected();
  void onDisconnected();
  void onMessage(const QString& topic, const QByteArray& payload, bool retained);
  void notifyConnection(bool connected);
  QCoro::Task<bool> resubscribe(PahoMqttClient* client);
  void scheduleReconnect();
  void cleanupClient();
  void startConnectivityWatch();
  void onLinksChanged(const QList<NetworkLink>& links);
  void pruneOwners();
  QList<MqttDeviceHandlers> liveHandlers();

  MqttServicePorts m_ports;
  std::unique_ptr<PahoMqttClient> m_client;
  // The current client's CONNECT was accepted and its subscription granted,
  // and it has not been lost since.
  bool m_connected = false;
  bool m_connecting = false;
  bool m_deliveringRetained = false;
  quint64 m_attemptRun = 0;  // moves on when disconnect abandons a running attempt
  QString m_userId;
  ClockTimer m_reconnectTimer;
  int m_failures = 0;
  bool m_wanted = false;
  bool m_watchStarted = false;
  std::optional<QList<NetworkLink>> m_lastLinks;
  std::unique_ptr<QObject> m_watchContext;
  QList<Registration> m_sets;  // registration order
  MqttDeviceKindMemory m_kinds;
  std::unique_ptr<QTemporaryFile> m_trustBundle;
  QByteArray m_trustBundlePem;
};
