#include "core/di/platform_capabilities.h"

PlatformCapabilities PlatformCapabilities::resolve() {
  static const auto unsupportedHardware = std::make_shared<UnsupportedHardwareControlCapability>();
  return PlatformCapabilities{std::make_shared<BleCapabilityImpl>(), unsupportedHardware,
                              std::make_shared<PythonRuntimeCapabilityImpl>(),
                              std::make_shared<SystemMonitorCapabilityImpl>(),
                              std::make_shared<HostWifiCapabilityImpl>()};
}
