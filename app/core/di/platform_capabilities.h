#pragma once

// What the running platform can do beyond the basics.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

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
// Handing a new device its Wi-Fi settings over Bluetooth LE.
class BleSetupCapability {
public:
  virtual ~BleSetupCapability() = default;
  virtual bool isSupported() const = 0;
};

// The probes look at the machine when first asked and keep the answer. Each
// says supported only when it found the facility; when it cannot tell, the
// answer is unsupported. The roots are the system's own unless a test
// points them at a folder of its own.

// A Bluetooth adapter the system lists (Linux: under <sys>/class/bluetooth).
class BleCapabilityImpl final : public BleCapability {
public:
  explicit BleCapabilityImpl(QString sysRoot = QStringLiteral("/sys")) : m_sysRoot(std::move(sysRoot)) {}
  bool isSupported() const override;

private:
  QString m_sysRoot;
  mutable std::optional<bool> m_supported;
};
class UnsupportedHardwareControlCapability final : public HardwareControlCapability {
public:
  bool isSupported() const override { return false; }
};
// A Python 3 interpreter on the search path (PATH when empty).
class PythonRuntimeCapabilityImpl final : public PythonRuntimeCapability {
public:
  explicit PythonRuntimeCapabilityImpl(QStringList searchPaths = {}) : m_searchPaths(std::move(searchPaths)) {}
  bool isSupported() const override;

private:
  QStringList m_searchPaths;
  mutable std::optional<bool> m_supported;
};
// Readable processor and memory counters (Linux: <proc>/stat and <proc>/meminfo).
class SystemMonitorCapabilityImpl final : public SystemMonitorCapability {
public:
  explicit SystemMonitorCapabilityImpl(QString procRoot = QStringLiteral("/proc")) : m_procRoot(std::move(procRoot)) {}
  bool isSupported() const override;

private:
  QString m_procRoot;
  mutable std::optional<bool> m_supported;
};
// A wireless network interface (Linux: <sys>/class/net/<name>/wireless).
class HostWifiCapabilityImpl final : public HostWifiCapability {
public:
  explicit HostWifiCapabilityImpl(QString sysRoot = QStringLiteral("/sys")) : m_sysRoot(std::move(sysRoot)) {}
  bool isSupported() const override;

private:
  QString m_sysRoot;
  mutable std::optional<bool> m_supported;
};

// This build sets devices up over their own hotspot only, adapter or not.
class UnsupportedBleSetupCapability final : public BleSetupCapability {
public:
  bool isSupported() const override { return false; }
};

struct PlatformCapabilities {
  std::shared_ptr<BleCapability> ble;
  std::shared_ptr<HardwareControlCapability> hardwareControl;
  std::shared_ptr<PythonRuntimeCapability> pythonRuntime;
  std::shared_ptr<SystemMonitorCapability> systemMonitor;
  std::shared_ptr<HostWifiCapability> hostWifi;
  std::shared_ptr<BleSetupCapability> bleSetup;

  static PlatformCapabilities resolve();
};
