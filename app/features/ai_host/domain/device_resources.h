#pragma once

// One sample of this computer's memory, disk, processor, graphics and
// network figures, the check of whether a model fits it, and the formats
// the meters show the figures in. Every figure may be unknown.

#include <QString>

#include <optional>

class AppLocalizations;

struct DeviceResources {
  std::optional<qint64> ramTotalMb;
  std::optional<qint64> ramAvailMb;
  std::optional<qint64> diskTotalMb;
  std::optional<qint64> diskFreeMb;
  std::optional<double> cpuUsage;  // percent
  int processors = 0;
  std::optional<QString> gpu;
  std::optional<double> netRxKBps;
  std::optional<double> netTxKBps;

  // Total minus available (or free), kept within 0 and the total.
  std::optional<qint64> ramUsedMb() const;
  std::optional<double> ramUsedFrac() const;
  std::optional<qint64> diskUsedMb() const;
  std::optional<double> diskUsedFrac() const;

  // Every figure unknown: the meters' value before the first sample.
  bool isEmpty() const;
  bool operator==(const DeviceResources&) const = default;
};

// A byte count in MB (1048576 bytes), rounded; 0, negative or missing
// counts are unknown.
std::optional<qint64> bytesToMb(std::optional<qint64> bytes);

// Halves away from zero.
qint64 roundHalfAway(double value);

struct GateResult {
  enum class Shortfall { none, disk, ram };
  bool ok = true;
  Shortfall shortfall = Shortfall::none;
  qint64 needMb = 0;  // the model's own size or memory need
  qint64 haveMb = 0;  // the free disk or the total memory

  // The sentence for the user; empty when ok.
  QString reason() const;
  QString reasonL10n(const AppLocalizations& t) const;
};

class ResourceGate {
public:
  static const GateResult& passing();
  // Disk first (download size plus 15 % against the free space), then the
  // model's memory need against the total memory. An unknown figure skips
  // its rule.
  static GateResult check(const DeviceResources& sample, std::optional<qint64> diskNeedMb,
                          std::optional<qint64> ramNeedMb);
};

namespace resource_format {
// The gate's sizes: "1000 MB", "2 GB" for whole GB, else "4.6 GB".
QString gateSize(qint64 mb);
// The meters' sizes: "—" unknown, "1.5 GB" below 10 GB, "32 GB" from there.
QString panelSize(std::optional<qint64> mb);
// "—" unknown, "512 KB/s", "1.0 MB/s" from 1024 KB/s.
QString rate(std::optional<double> kbps);

enum class Tone { success, warning, danger, muted };
// Above 0.9 danger, above 0.75 warning, else success; no fraction muted.
Tone meterTone(std::optional<double> fraction);
}  // namespace resource_format
