#pragma once

// Routes one socket command along the best path open now: the cloud (the
// caller's sender), the device's own address on the LAN, or the offline
// queue that is replayed when a cloud link comes back.

#include "core/app_root/account_session.h"
#include "core/services/lan/offline_queue.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class ToggleRoute { cloud, lan, queued };

struct ToggleOutcome {
  ToggleRoute route = ToggleRoute::queued;

  static const ToggleOutcome viaCloud;
  static const ToggleOutcome viaLan;
  static const ToggleOutcome wasQueued;
  bool operator==(const ToggleOutcome&) const = default;
};

class DeviceControl {
public:
  // Throws when the command could not be sent.
  using CloudSender = std::function<QCoro::Task<>()>;

  explicit DeviceControl(AccountSession::Key);
  static DeviceControl& instance();

  // A failure of the cloud sender while the cloud is ready and the device
  // alive reaches the caller; every other failure moves on to the next path.
  QCoro::Task<ToggleOutcome> toggleSocket(bool cloudConnected, CloudSender cloud, bool status, bool deviceAlive,
                                          QString deviceId, std::optional<QString> hubLanIp,
                                          std::optional<QString> deviceLanIp, QString socketId);
  QCoro::Task<int> syncQueue(OfflineQueue::Sender send);

  // The only address a command may try on the LAN: the device's own when the
  // private-host rule accepts it, else the hub's; never both.
  static std::optional<QString> lanAddress(const std::optional<QString>& hubLanIp,
                                           const std::optional<QString>& deviceLanIp);

  // The cloud sender of the screens: the MQTT publish, and the device hub
  // when the publish is refused or throws. Throws when neither took it.
  static CloudSender mqttThenHub(std::function<bool()> publish, std::function<QCoro::Task<>()> hub);

private:
};
