#pragma once

// Whether a device answers through the cloud, only on the local network, or
// not at all.

#include "core/shared/models/device_reach.h"

#include <QString>

#include <optional>

struct ExtensionModel;

// `cloudConnected`: the screen's realtime cloud link is up. A device whose own
// address or hub address is private stays reachable on the LAN when the cloud
// path is not.
DeviceReach deviceReachFrom(bool cloudConnected, bool alive, const std::optional<QString>& localIp,
                            const std::optional<QString>& hubLocalIp = std::nullopt);
DeviceReach deviceReachOf(const ExtensionModel& device, bool cloudConnected);
