/*
 * Ranks the ways to reach a device: a confirmed cloud path first, then a private address, then the
 * device's own alive flag.
 */
#include "core/shared/utils/device_reach_rule.h"

#include "core/services/lan/lan_device_client.h"
#include "core/shared/models/extension_model.h"

namespace {
bool reachIsPrivate(const std::optional<QString>& address) {
  return address && LanDeviceClient::isPrivateHost(*address);
}
}  // namespace

DeviceReach deviceReachFrom(bool cloudConnected, bool alive, const std::optional<QString>& localIp,
                            const std::optional<QString>& hubLocalIp) {
  if (alive && cloudConnected) return DeviceReach::cloud;
  if (reachIsPrivate(localIp) || reachIsPrivate(hubLocalIp)) return DeviceReach::local;
  // Without a private address, an alive device still counts as cloud even though the screen's link
  // is down.
  return alive ? DeviceReach::cloud : DeviceReach::offline;
}

DeviceReach deviceReachOf(const ExtensionModel& device, bool cloudConnected) {
  return deviceReachFrom(cloudConnected, device.isAlive, device.localIP, device.hubLocalIp);
}
