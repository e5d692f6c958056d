#pragma once

// A real mosquitto broker on loopback for one test: secure websockets with
// the TestCa server certificate (the address the client is given) and a
// plain listener that only loopback clients of the test use. Accounts come
// from a password file made with mosquitto_passwd. Stopped and restarted on
// the same ports by the test.

#include "core/runtime/child_process.h"
#include "core/runtime/clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MqttBroker {
public:
  struct Account {
    QString user;
    QString password;
  };
  // Writes the configuration and the password file and starts the broker.
  // Without accounts it lets every client in (the demo's broker).
  // Throws std::runtime_error when mosquitto cannot be run.
  explicit MqttBroker(const QList<Account>& accounts);
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  // Waits until both listeners accept connections (throws after 10 s).
  void start();
  void stop();
  // Stops the broker's process in its tracks (SIGSTOP): connections stay
  // open and nothing is answered. stop() ends it from there at once.
  void pause();
  void restart() {
    stop();
    start();
  }
  bool isRunning() const { return m_process && m_process->process().state() == QProcess::Running; }

  QString wssUrl() const;  // "wss://127.0.0.1:PORT/mqtt"
  QString tcpUri() const;  // "tcp://127.0.0.1:PORT", for the test's own clients
  // The broker's log so far (for failure messages).
  QString log() const;
  // The extra of ScopedBackendSettings that points the client here.
  QJsonObject settingsExtra() const { return QJsonObject{{"mqttUrl", wssUrl()}}; }

private:
  void writeConfig();

  QTemporaryDir m_dir;
  QString m_passwordsPath;
  quint16 m_wssPort = 0;
  quint16 m_tcpPort = 0;
  QString m_configPath;
  std::unique_ptr<ChildProcess> m_process;
  bool m_paused = false;
};

// A plain MQTT client of the test on the broker's loopback listener: sees
// the exact bytes that reach the broker and publishes device state.
class MqttTestClient {
public:
  struct Message {
    QString topic;
    QByteArray payload;
    int qos = 0;
    bool retained = false;
  };

  // Connects (throws std::runtime_error when the broker refuses in 5 s).
  MqttTestClient(const QString& uri, const QString& user, const QString& password);
  ~MqttTestClient();
  MqttTestClient(const MqttTestClient&) = delete;
  MqttTestClient& operator=(const MqttTestClient&) = delete;

  // Both wait for the broker's acknowledgement (throw when it does not come).
  void subscribe(const QString& filter, int qos = 1);
  void publish(const QString& topic, const QByteArray& payload, int qos = 1);

  // Turns the event loop until a message on `topic` arrived or `timeout`
  // of real time passed.
  std::optional<Message> waitForMessage(const QString& topic, Millis timeout = Millis(5000));
  QList<Message> messages() const;
  void clear();

private:
  struct Op;
  struct Inbox;
  Op* newOp();
  void waitFor(Op* op, const char* what);

  void* m_client = nullptr;
  std::vector<std::unique_ptr<Op>> m_ops;
  std::unique_ptr<Inbox> m_inbox;
};
