#pragma once

// This computer's physical memory in bytes, total and free, each absent when
// it cannot be read. On Linux from /proc/meminfo ("MemTotal" and
// "MemAvailable", KiB; both absent when either is missing or garbled); on
// Windows from a PowerShell query of the operating system's figures. Tests
// and benchmarks install a source of their own.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace localai {

struct DeviceRamBytes {
  std::optional<qint64> total;
  std::optional<qint64> free;
  bool operator==(const DeviceRamBytes&) const = default;
};

struct DeviceRamMb {
  std::optional<qint64> total;
  std::optional<qint64> free;
  bool operator==(const DeviceRamMb&) const = default;
};

class MemorySource {
public:
  virtual ~MemorySource() = default;
  // Never fails: what cannot be read is absent.
  virtual QCoro::Task<DeviceRamBytes> read() = 0;
};

// The process's source, a port of the app root (the platform's unless one
// was installed).
MemorySource& memorySource();
// Null puts the platform's source back.
void installMemorySource(std::unique_ptr<MemorySource> source);

class MeminfoMemorySource final : public MemorySource {
public:
  explicit MeminfoMemorySource(QString path = QStringLiteral("/proc/meminfo")) : m_path(std::move(path)) {}
  QCoro::Task<DeviceRamBytes> read() override { co_return readNow(); }
  DeviceRamBytes readNow() const;
  static DeviceRamBytes parse(const QByteArray& meminfo);

private:
  QString m_path;
};

class PowerShellMemorySource final : public MemorySource {
public:
  QCoro::Task<DeviceRamBytes> read() override;
  // The query's output: total and free KiB at runs of white space.
  static DeviceRamBytes parse(const QByteArray& output);
};

QCoro::Task<DeviceRamBytes> probeDeviceRamBytes();
// MB rounded to the nearest whole number.
QCoro::Task<DeviceRamMb> probeDeviceRamMb();
DeviceRamMb toMb(const DeviceRamBytes& bytes);

}  // namespace localai
