#include "core/services/lan/device_control.h"

#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_device_client.h"

#include <exception>
#include <stdexcept>

const ToggleOutcome ToggleOutcome::viaCloud{ToggleRoute::cloud};
const ToggleOutcome ToggleOutcome::viaLan{ToggleRoute::lan};
const ToggleOutcome ToggleOutcome::wasQueued{ToggleRoute::queued};

namespace {

bool controlUsable(const std::optional<QString>& host) {
  return host && !host->isEmpty() && LanDeviceClient::isPrivateHost(*host);
}

QCoro::Task<> controlViaMqttThenHub(std::function<bool()> publish, std::function<QCoro::Task<>()> hub) {
  bool published = false;
  try {
    published = publish && publish();
  } catch (...) {
    // MQTT did not take the command: the device hub below carries it.
    published = false;
  }
  if (published) co_return;
  if (!hub) throw std::runtime_error("the command could not be published and no device hub is connected");
  co_await hub();
}

}  // namespace

DeviceControl::DeviceControl(AccountSession::Key) {}

DeviceControl& DeviceControl::instance() { return AccountSession::current().get<DeviceControl>(); }

std::optional<QString> DeviceControl::lanAddress(const std::optional<QString>& hubLanIp,
                                                 const std::optional<QString>& deviceLanIp) {
  if (controlUsable(deviceLanIp)) return deviceLanIp;
  if (controlUsable(hubLanIp)) return hubLanIp;
  return std::nullopt;
}

DeviceControl::CloudSender DeviceControl::mqttThenHub(std::function<bool()> publish,
                                                      std::function<QCoro::Task<>()> hub) {
  return [publish = std::move(publish), hub = std::move(hub)] { return controlViaMqttThenHub(publish, hub); };
}

QCoro::Task<ToggleOutcome> DeviceControl::toggleSocket(bool cloudConnected, CloudSender cloud, bool status,
                                                       bool deviceAlive, QString deviceId,
                                                       std::optional<QString> hubLanIp,
                                                       std::optional<QString> deviceLanIp, QString socketId) {
  const bool cloudReady = cloudConnected && ConnectivityController::instance().mode() == ConnMode::online;
  const std::optional<QString> lanHost = lanAddress(hubLanIp, deviceLanIp);

  if (cloudReady && deviceAlive) {
    co_await cloud();
    co_return ToggleOutcome::viaCloud;
  }
  if (lanHost) {
    const bool accepted = co_await LanDeviceClient::instance().toggleSocket(deviceId, *lanHost, socketId, status);
    if (accepted) co_return ToggleOutcome::viaLan;
  }
  if (cloudReady) {
    bool sent = false;
    try {
      co_await cloud();
      sent = true;
    } catch (...) {
      // The cloud did not take the command: it is queued for the next connection.
      sent = false;
    }
    if (sent) co_return ToggleOutcome::viaCloud;
  }
  co_await OfflineQueue::instance().enqueueToggle(deviceId, socketId, status, LanAuth::nowSeconds());
  co_return ToggleOutcome::wasQueued;
}

QCoro::Task<int> DeviceControl::syncQueue(OfflineQueue::Sender send) {
  return OfflineQueue::instance().flush(std::move(send));
}
