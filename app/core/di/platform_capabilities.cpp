/*
 * Answers each capability question by looking at the file system or the search path, and keeps the
 * answer in the capability object that was asked. resolve() only builds the set, so nothing is
 * probed until the first isSupported(). Elsewhere than on Linux the folder probes answer false.
 */
#include "core/di/platform_capabilities.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The cache belongs to the calling object. A "no" is kept like a "yes", so an adapter plugged in
// later goes unseen by that object.
bool probeOnce(std::optional<bool>& cache, bool (*probe)(const QString&), const QString& root) {
  if (!cache) cache = probe(root);
  return *cache;
}

bool hasBluetoothAdapter(const QString& sysRoot) {
#ifdef Q_OS_LINUX
  // A missing folder lists no entries, so it reads as no adapter.
  return !QDir(QDir(sysRoot).filePath(QStringLiteral("class/bluetooth")))
              .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)
              .isEmpty();
#else
  Q_UNUSED(sysRoot);
  return false;
#endif
}

bool hasWirelessInterface(const QString& sysRoot) {
#ifdef Q_OS_LINUX
  const QDir net(QDir(sysRoot).filePath(QStringLiteral("class/net")));
  for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    if (QFileInfo(QDir(net.filePath(name)).filePath(QStringLiteral("wireless"))).isDir()) return true;
  }
  return false;
#else
  Q_UNUSED(sysRoot);
  return false;
#endif
}

bool hasSystemCounters(const QString& procRoot) {
#ifdef Q_OS_LINUX
  const QDir proc(procRoot);
  // Both files must be readable; one alone counts as unsupported.
  return QFileInfo(proc.filePath(QStringLiteral("stat"))).isReadable() &&
         QFileInfo(proc.filePath(QStringLiteral("meminfo"))).isReadable();
#else
  Q_UNUSED(procRoot);
  return false;
#endif
}
}  // namespace

bool BleCapabilityImpl::isSupported() const { return probeOnce(m_supported, &hasBluetoothAdapter, m_sysRoot); }

bool PythonRuntimeCapabilityImpl::isSupported() const {
  if (!m_supported) {
    const QStringList names{QStringLiteral("python3"), QStringLiteral("python")};
    bool found = false;
    // Either name is enough, and once one is found the short circuit skips further searches.
    for (const auto& name : names) found = found || !QStandardPaths::findExecutable(name, m_searchPaths).isEmpty();
    m_supported = found;
  }
  return *m_supported;
}

bool SystemMonitorCapabilityImpl::isSupported() const {
  return probeOnce(m_supported, &hasSystemCounters, m_procRoot);
}

bool HostWifiCapabilityImpl::isSupported() const { return probeOnce(m_supported, &hasWirelessInterface, m_sysRoot); }

PlatformCapabilities PlatformCapabilities::resolve() {
  // This object has no state, so all resolved sets share it; the probing ones are made anew, and a
  // new set therefore probes again.
  static const auto unsupportedHardware = std::make_shared<UnsupportedHardwareControlCapability>();
  return PlatformCapabilities{std::make_shared<BleCapabilityImpl>(), unsupportedHardware,
                              std::make_shared<PythonRuntimeCapabilityImpl>(),
                              std::make_shared<SystemMonitorCapabilityImpl>(),
                              std::make_shared<HostWifiCapabilityImpl>(),
                              std::make_shared<UnsupportedBleSetupCapability>()};
}
