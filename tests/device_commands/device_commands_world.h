#pragma once

// A signed-in user with a device list on the fake backend, a mosquitto
// broker for the MQTT route, the device hub on the backend and the LAN
// credential; the interpreter's commands recorded instead of routed unless a
// test wants the real device control.

#include "lan/lan_world.h"

#include "support/fake_hub.h"
#include "support/fake_lan_device.h"
#include "support/mqtt_broker.h"

#include "core/local_ai/iot_command_service.h"
#include "core/services/devices/device_hub_switch.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>

// One routed command as the recording toggler saw it: "d1/s1 on".
inline QString commandText(const IotToggleRequest& r) {
  return r.deviceId + QLatin1Char('/') + r.socketId + (r.on ? QStringLiteral(" on") : QStringLiteral(" off"));
}

class DeviceCommandsWorld : public LanWorld {
public:
  static QJsonObject socketJson(const QString& id, const QString& name, bool on = false) {
    return QJsonObject{{"id", id}, {"name", name}, {"status", on}};
  }
  static QJsonObject deviceJson(const QString& id, const QString& name, QJsonArray sockets, bool alive = true) {
    return QJsonObject{{"deviceId", id}, {"deviceName", name}, {"isAlive", alive}, {"sockets", sockets}};
  }

protected:
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }

  void SetUp() override {
    LanWorld::SetUp();
    deviceHubEnabled = false;  // as start-up sets it
    storeCredential("u1", lanTestKeyId, lanTestKey);
    deviceHub.onInvoke("ChangeSocketStatus", HubAnswer::ok());
  }
  void TearDown() override {
    deviceHubEnabled = true;
    LanWorld::TearDown();
  }

  IotCommandService& iot() { return IotCommandService::instance(); }

  // Routes every command to the list, answering `route` (or what `answer`
  // says for the n-th command, 0-based; it may throw).
  void recordCommands(std::function<ToggleRoute(int n)> answer = {}) {
    iot().setToggler([this, answer](IotToggleRequest r) -> QCoro::Task<ToggleOutcome> {
      const int n = static_cast<int>(routed.size());
      routed.append(commandText(r));
      const ToggleRoute route = answer ? answer(n) : ToggleRoute::cloud;
      co_return ToggleOutcome{route};
    });
  }

  void serve(const QJsonArray& devices) {
    backend.on("GET", "/extension/getByUserId",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", devices}}}}));
  }
  // Serves `devices` and reads them now.
  void load(const QJsonArray& devices) {
    serve(devices);
    runTask(iot().loadDevices(true));
  }
  int listReads() const { return static_cast<int>(backend.requestsTo("/extension/getByUserId").size()); }

  IotCommandResult say(const QString& sentence) {
    return runTask(iot().handleUtterance(sentence), Millis(15000)).value_or(IotCommandResult{false, "(no answer)"});
  }
  // The cached state of one socket.
  std::optional<bool> cachedState(const QString& deviceId, const QString& socketId) {
    for (const ExtensionModel& d : iot().devices())
      if (d.deviceId == deviceId)
        for (const SocketModel& s : d.sockets)
          if (s.socketId == socketId) return s.status;
    return std::nullopt;
  }

  MqttBroker broker{{{"u1", "access-1"}, {"observer", "observer-pw"}}};
  FakeHub deviceHub{backend, QStringLiteral("/SignalRConnectionHub")};
  QStringList routed;
};
