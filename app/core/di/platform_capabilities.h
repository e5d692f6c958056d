#pragma once

// What the running platform can do beyond the basics.

#include <memory>

class BleCapability {
public:
  virtual ~BleCapability() = default;
  virtual bool isSupported() const = 0;
};
class HardwareControlCapability {
public:
  virtual ~HardwareControlCapability() = default;
  virtual bool isSupported() const = 0;
};
class PythonRuntimeCapability {
public:
  virtual ~PythonRuntimeCapability() = default;
  virtual bool isSupported() const = 0;
};
class SystemMonitorCapability {
public:
  virtual ~SystemMonitorCapability() = default;
  virtual bool isSupported() const = 0;
};
class HostWifiCapability {
public:
  virtual ~HostWifiCapability() = default;
  virtual bool isSupported() const = 0;
};

class BleCapabilityImpl final : public BleCapability {
public:
  bool isSupported() const override { return true; }
};
class UnsupportedHardwareControlCapability final : public HardwareControlCapability {
public:
  bool isSupported() const override { return false; }
};
class PythonRuntimeCapabilityImpl final : public PythonRuntimeCapability {
public:
  bool isSupported() const override { return true; }
};
class SystemMonitorCapabilityImpl final : public SystemMonitorCapability {
public:
  bool isSupported() const override { return true; }
};
class HostWifiCapabilityImpl final : public HostWifiCapability {
public:
  bool isSupported() const override { return true; }
};

struct PlatformCapabilities {
  std::shared_ptr<BleCapability> ble;
  std::shared_ptr<HardwareControlCapability> hardwareControl;
  std::shared_ptr<PythonRuntimeCapability> pythonRuntime;
  std::shared_ptr<SystemMonitorCapability> systemMonitor;
  std::shared_ptr<HostWifiCapability> hostWifi;

  static PlatformCapabilities resolve();
};
