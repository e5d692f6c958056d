#pragma once

// One connection of the Eclipse Paho asynchronous MQTT client (MQTT 3.1 over
// secure websockets). Paho calls back on its own threads; every callback is
// handed to the UI thread with a queued invocation and delivered only while
// this object lives, so a replaced client's late callbacks are dropped.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class PahoMqttClient {
public:
  struct Settings {
    QString serverUri;  // "wss://host:port/path"
    QString clientId;
    QString userName;        // empty: no user name is sent
    QString password;        // empty: no password is sent
    QString trustStorePath;  // PEM bundle; empty: the library's default roots
    int keepAliveSeconds = 30;
    int connectTimeoutSeconds = 5;
  };
  struct Events {
    std::function<void()> connectionLost;
    // `retained`: a copy the broker kept from before the subscription.
    std::function<void(const QString& topic, const QByteArray& payload, bool retained)> message;
  };
  struct ConnectResult {
    bool accepted = false;
    int code = 0;  // the library's or the broker's refusal code
    QString reason;
  };

  // Throws std::runtime_error when the library refuses the settings.
  PahoMqttClient(const Settings& settings, Events events);
  // Drops the connection without a DISCONNECT packet.
  ~PahoMqttClient();
  PahoMqttClient(const PahoMqttClient&) = delete;
  PahoMqttClient& operator=(const PahoMqttClient&) = delete;

  // One CONNECT, waiting up to connectTimeoutSeconds for the acknowledgement.
  // Safe to await while the client may be destroyed: the result is then a refusal.
  QCoro::Task<ConnectResult> connect();
  bool isConnected() const;
  // True once the broker granted the subscription (its SUBACK carries a QoS,
  // not the refusal code). False when it refused, when the request could not
  // be sent, or when the connection or the client went first.
  QCoro::Task<bool> subscribe(QString filter, int qos);
  // True once the broker acknowledged the message (PUBACK at QoS 1; at QoS 0
  // once it was written out). False when it was not sent or the connection
  // or the client went before the acknowledgement. Both are safe to await
  // while the client may be destroyed.
  QCoro::Task<bool> publish(QString topic, QByteArray payload, int qos, bool retain);

  // Sends DISCONNECT when connected and frees the client once that is done.
  static void close(std::unique_ptr<PahoMqttClient> client);

private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};
