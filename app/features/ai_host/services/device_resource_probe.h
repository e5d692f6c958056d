#pragma once

// Samples this computer's memory, disk, processor load, graphics adapter
// and network rates. The platform side answers "read" on the channel
// "halvix/device_resources" with a map of raw figures; what it leaves out
// is filled from the process's memory source and the shell queries, and
// what no source gives stays unknown. Network rates come from the change
// of the counters since the previous probe of the run.

#include "features/ai_host/domain/device_resources.h"
#include "features/ai_host/services/ai_host_ports.h"
#include "features/local_ai/services/memory_source.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The name of the channel the platform side answers on.
inline constexpr const char* deviceResourcesChannel = "halvix/device_resources";

// The platform side of the channel. The map's keys: "ramTotal", "ramAvail",
// "diskTotal", "diskFree" (bytes), "cpuUsage" (percent), "gpu" (text),
// "netRx", "netTx" (cumulative bytes). None when there is no platform side.
class DeviceResourceChannel {
public:
  virtual ~DeviceResourceChannel() = default;
  virtual QCoro::Task<std::optional<QVariantMap>> read() = 0;
};

// Linux: memory from a memory source (the process's unless one is given),
// /proc and /sys under a root (the real "/" in the product, a fixture tree
// in tests), the storage holding `storagePath`, and the graphics adapter
// once per life from `lspci -mm` or /sys/class/drm.
class LinuxDeviceResourceChannel final : public DeviceResourceChannel {
public:
  struct Options {
    QString root = QStringLiteral("/");
    QString storagePath = QStringLiteral("/");
    std::shared_ptr<ProgramLocator> locator;  // none: the system's
    std::shared_ptr<ProcessRunner> runner;    // none: the system's
    std::shared_ptr<localai::MemorySource> memory;  // none: the process's
  };
  LinuxDeviceResourceChannel();
  explicit LinuxDeviceResourceChannel(Options options);
  QCoro::Task<std::optional<QVariantMap>> read() override;

  // The first display controller of `lspci -mm` output as "vendor device".
  static std::optional<QString> gpuFromLspci(const QStringList& lines);
  // Total and idle jiffies of /proc/stat's "cpu" line; none with fewer than
  // four counters.
  struct CpuTimes {
    qint64 total = 0;
    qint64 idle = 0;
  };
  static std::optional<CpuTimes> cpuTimesFromStat(const QByteArray& stat);
  // Received and sent bytes summed over the interfaces other than "lo".
  static std::optional<std::pair<qint64, qint64>> netFromDev(const QByteArray& dev);

private:
  QCoro::Task<std::optional<QString>> lookUpGpu();
  std::optional<QString> gpuFromDrm() const;

  Options m_options;
  std::optional<CpuTimes> m_lastCpu;
  bool m_gpuTried = false;
  std::optional<QString> m_gpu;
};

// The fixed queries of the other desktop platform; this build has none of
// them, so each answers none.
class ResourceShell {
public:
  enum class Query { disk, cpu, gpu, netCounters };
  virtual ~ResourceShell() = default;
  // The query's standard output; none when it failed or timed out.
  virtual QCoro::Task<std::optional<QString>> run(Query query) = 0;
};

class NoResourceShell final : public ResourceShell {
public:
  QCoro::Task<std::optional<QString>> run(Query) override { co_return std::nullopt; }
};

class DeviceResourceProbe {
public:
  DeviceResourceProbe();
  ~DeviceResourceProbe();
  static DeviceResourceProbe& instance();

  // Never fails: a source that does not answer leaves its figures unknown.
  QCoro::Task<DeviceResources> probe();

  void setChannel(std::unique_ptr<DeviceResourceChannel> channel);
  void setShell(std::unique_ptr<ResourceShell> shell);
  // Fills the memory figures the channel left out (the process's memory
  // source unless set; none: no fallback).
  void setRamFallback(std::function<QCoro::Task<localai::DeviceRamMb>()> fallback) {
    m_ramFallback = std::move(fallback);
  }
  // Forgets the previous network sample and the adapter (a new run).
  void resetRun();

  // The shell outputs' readings.
  static std::pair<std::optional<qint64>, std::optional<qint64>> parseDisk(const std::optional<QString>& out);
  static std::optional<double> parseCpu(const std::optional<QString>& out);
  static std::optional<std::pair<qint64, qint64>> parseNet(const std::optional<QString>& out);

private:
  enum class NetSource { native, shell };
  struct NetSample {
    qint64 rx = 0;
    qint64 tx = 0;
    qint64 atMs = 0;
    NetSource source = NetSource::native;
  };
  QCoro::Task<std::optional<QString>> shellGpu();

  std::unique_ptr<DeviceResourceChannel> m_channel;
  std::unique_ptr<ResourceShell> m_shell;
  std::function<QCoro::Task<localai::DeviceRamMb>()> m_ramFallback;
  std::optional<NetSample> m_lastNet;
  bool m_gpuTried = false;
  std::optional<QString> m_gpu;
};
