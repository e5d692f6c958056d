#pragma once

// The device and notification hub ("/SignalRConnectionHub"). Not a singleton:
// every owner makes its own instance, so its own connection, and disposes it.
// Connected instances are kept in one set so an account change can close
// them all (disconnectAll). A connection that closes, or that could not be
// started twice in a row, is healed on a 3/5/10/20/30 s schedule; while it
// is up, the hub client reconnects by itself on the forever-retry delays.

#include "core/app_root/account_session.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class SignalRService : public QObject {
  Q_OBJECT
public:
  // Device-state callbacks in the shapes the MQTT client uses, plus the
  // hub's own. Only onAlive and onSocket are needed; an absent callback
  // makes its events ignored.
  struct Callbacks {
    std::function<void(const QString& deviceId, bool alive)> onAlive;
    std::function<void(const QString& deviceId, const QString& socketId, bool on)> onSocket;
    std::function<void(const QString& deviceId, std::optional<double> temperatureC, std::optional<double> humidityPercent)>
        onTemperature;
    std::function<void(const QString& deviceId, bool alive)> onTemperatureAlive;
    std::function<void(const QString& kind, const QString& deviceId, const QJsonObject& reading)> onDetectorReading;
    std::function<void(const QString& kind, const QString& deviceId, bool alive)> onDetectorAlive;
    std::function<void(const QString& kind, const QString& deviceId, const QJsonObject& reading)> onCoverReading;
    std::function<void(const QString& kind, const QString& deviceId, bool alive)> onCoverAlive;
    std::function<void(const QString& deviceId, const QJsonObject& reading)> onVoiceHub;
    std::function<void(const QString& deviceId, bool alive)> onVoiceHubAlive;
    std::function<void(const QString& cameraId, const QString& frameData, const QString& format, const QString& timestamp)>
        onCameraFrame;
    std::function<void(const QString& cameraId, bool alive)> onCameraAlive;
    std::function<void(bool connected)> onConnectionState;
    std::function<void(const QString& deviceId, const QString& protocol, const QString& dataHex, int bits,
                       std::optional<qint64> timestamp)>
        onIrLearned;
    std::function<void(const QString& deviceId, bool ok)> onIrAck;
  };

  static constexpr const char* hubPath = "/SignalRConnectionHub";

  explicit SignalRService(QObject* parent = nullptr);
  ~SignalRService() override;

  // Completes when the connection is up or the attempt failed; never throws.
  // A later call replaces the earlier connection and its callbacks.
  QCoro::Task<> connect(Callbacks callbacks);
  bool connected() const;
  // Closes this instance for good; a later connect() revives it.
  QCoro::Task<> dispose();
  static QCoro::Task<> disconnectAll();
  static QList<SignalRService*> liveInstances();

  // Device requests. Without a connection they send nothing and complete;
  // with one, errors of the hub client or the server reach the caller.
  QCoro::Task<> changeSocketStatus(QString deviceId, QString socketId, bool status);
  QCoro::Task<> restartDeviceRequest(QString deviceId);
  QCoro::Task<> irListenStart(QString deviceId);
  QCoro::Task<> irListenStop(QString deviceId);
  QCoro::Task<> updateVersionRequest(QString deviceId, QString frameworkVersion);
  QCoro::Task<> updateSocketRequest(OrderedJson fields);

  // Delay before the next automatic reconnect: 0, 2, 5, 10, 20, then 30 s; never gives up.
  static std::optional<Millis> foreverRetryDelay(int previousAttempts);
  // Heal delay for the attempt count: 3, 5, 10, 20, then 30 s.
  static Millis healDelay(int attempt);
  int healAttempts() const { return m_healAttempts; }
  bool healPending() const { return m_healTimer.isActive(); }
  HubConnection* hubConnection() const { return m_hub.get(); }

  // Wires the hub's events to `callbacks` (tests call it on their own connections).
  static void bindEvents(HubConnection& hub, QObject* context, const Callbacks& callbacks);

private:
  QCoro::Task<> invokeDevice(QString method, OrderedJson fields);
  void bindLifecycle(HubConnection& hub, const Callbacks& callbacks);
  void keepStarted(std::unique_ptr<HubConnection> hub, const Callbacks& callbacks);
  void scheduleHeal();
  void cancelHeal();
  QCoro::Task<> heal();
  static QCoro::Task<> stopQuietly(std::unique_ptr<HubConnection> hub);

  std::unique_ptr<HubConnection> m_hub;
  QPointer<HubConnection> m_starting;
  std::optional<Callbacks> m_reconnect;
  ClockTimer m_healTimer;
  int m_healAttempts = 0;
  bool m_disposed = false;
  quint64 m_connectGeneration = 0;
};

// The account's device-hub connections that are up or coming up. They are
// the screens' own; when the account's session ends, every one still open
// is closed.
class DeviceHubConnections {
public:
  explicit DeviceHubConnections(AccountSession::Key) {}
  ~DeviceHubConnections() {
    for (SignalRService* s : std::exchange(live, {})) fireAndForget(s->dispose(), QStringLiteral("signalr.account_end"));
  }
  QSet<SignalRService*> live;
};
