#pragma once

// Each demo user's power strips, and a broker on loopback with a small
// device that answers socket commands, so a switch on the Devices tab can be
// watched until the device confirms it.

#include "demo_users.h"
#include "support/fake_backend.h"
#include "support/mqtt_broker.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class DemoDevices : public QObject {
public:
  static constexpr int answerDelayMs = 600;  // long enough to see the spinner

  DemoDevices(FakeBackend& backend, DemoUsers::UserOf userOf);
  ~DemoDevices() override;

  // What the client's settings need to reach the broker.
  QJsonObject settingsExtra() const { return m_broker.settingsExtra(); }
  // Gives a strip of the first demo user an address on the local network.
  void setLocalIP(const QString& deviceId, const QString& address);
  // A socket of the first demo user's strips switched by another way than
  // the broker: kept, and reported on the broker as the strip does.
  void switched(const QString& deviceId, const QString& socketId, bool status);
  // A report of one of the first demo user's devices on the broker, on the
  // device's own topic ("curtain", "garagedoor"…), as the device sends it.
  void report(const QString& deviceId, const QString& subTopic, const QJsonObject& payload);
  // Renaming a strip: the new name is kept and every list shows it. Added
  // after the device pages' catch-all answers, which it narrows.
  void serveRename(FakeBackend& backend);

private:
  void readCommands();
  void answer(const QString& userId, const QString& deviceId, const QString& socketId, bool status);

  DemoUsers::UserOf m_userOf;
  MqttBroker m_broker{{}};
  std::unique_ptr<MqttTestClient> m_device;
  QTimer m_poll;
  qsizetype m_seen = 0;
  QHash<QString, QJsonArray> m_strips;  // by user
};
