#pragma once

// Turns one message of the user's device topic tree
// ("halvix/u/<user>/device/<device>/<sub-topic>") into the callbacks of the
// registered handler sets. A plain function: the device-kind memory it
// updates belongs to the MQTT client.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The device-state callbacks of one subscriber. The device hub delivers the
// same kinds of state through callbacks of the same shapes. Only the first
// three are required; an empty optional callback is skipped.
struct MqttDeviceHandlers {
  using AliveFn = std::function<void(const QString& deviceId, bool alive)>;
  using SocketFn = std::function<void(const QString& deviceId, const QString& socketId, bool on)>;
  using ConnectionStateFn = std::function<void(bool connected)>;
  using TemperatureFn =
      std::function<void(const QString& deviceId, std::optional<double> celsius, std::optional<double> humidityPercent)>;
  using KindReadingFn = std::function<void(const QString& kind, const QString& deviceId, const QJsonObject& reading)>;
  using KindAliveFn = std::function<void(const QString& kind, const QString& deviceId, bool alive)>;
  using ReadingFn = std::function<void(const QString& deviceId, const QJsonObject& reading)>;

  AliveFn onAlive;
  SocketFn onSocket;
  ConnectionStateFn onConnectionState;  // called by the MQTT client, never by the router
  TemperatureFn onTemperature;
  AliveFn onTemperatureAlive;
  KindReadingFn onDetectorReading;
  KindAliveFn onDetectorAlive;  // kind empty when unknown
  KindReadingFn onCoverReading;
  KindAliveFn onCoverAlive;  // kind empty when unknown
  ReadingFn onVoiceHub;
  AliveFn onVoiceHubAlive;
};

// Device id -> detector or cover kind last seen in a reading of that device.
using MqttDeviceKindMemory = QHash<QString, QString>;

// True when the message was recognised and consumed. A topic of another user,
// a malformed topic or payload and an unknown sub-topic call nothing. An
// exception thrown by a callback propagates.
bool routeMqttDeviceMessage(MqttDeviceKindMemory& kinds, const QList<MqttDeviceHandlers>& sets, const QString& payload,
                            const QString& topic, const QString& userId);

