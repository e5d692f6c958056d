#pragma once

// The demo account's power strips, and a broker on loopback with a small
// device that answers socket commands, so a switch on the Devices tab can be
// watched until the device confirms it.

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

  DemoDevices(FakeBackend& backend, QString userId);
  ~DemoDevices() override;

  // What the client's settings need to reach the broker.
  QJsonObject settingsExtra() const { return m_broker.settingsExtra(); }

private:
  void readCommands();
  void answer(const QString& deviceId, const QString& socketId, bool status);

  QString m_userId;
  MqttBroker m_broker{{}};
  std::unique_ptr<MqttTestClient> m_device;
  QTimer m_poll;
  qsizetype m_seen = 0;
  QJsonArray m_strips;
};
