/*
 * Reads physical memory through a replaceable source and turns the platform's KiB figures into
 * bytes or MB. The probe functions ask the current source, drop figures below one byte, and round
 * for the MB form. Unreadable input becomes an absent value rather than zero, so callers must
 * check each figure before using it.
 */
#include "features/local_ai/services/memory_source.h"

#include "core/runtime/child_process.h"
#include "core/runtime/service_owner.h"

#include <QFile>
#include <QList>

#include <chrono>

namespace localai {
namespace {

#ifdef Q_OS_WIN
using PlatformMemorySource = PowerShellMemorySource;
#else
using PlatformMemorySource = MeminfoMemorySource;
#endif

std::optional<qint64> kibToBytes(const QByteArray& field) {
  bool ok = false;
  const qint64 kib = field.toLongLong(&ok);
  // Zero and negative figures count as unreadable, just like text that is not a number.
  if (!ok || kib <= 0) return std::nullopt;
  return kib * 1024;
}

std::optional<qint64> meminfoField(const QByteArray& meminfo, const QByteArray& name) {
  for (const QByteArray& line : meminfo.split('\n')) {
    // The colon must follow the name directly, so a longer field name with the same beginning does
    // not match.
    if (!line.startsWith(name) || line.size() <= name.size() || line.at(name.size()) != ':') continue;
    // For "MemTotal:  16315412 kB" the parts are "16315412" and "kB", giving 16706981888 bytes. A
    // missing unit is accepted; another unit or extra parts make the field absent.
    const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
    if (parts.size() > 2 || (parts.size() == 2 && parts.at(1) != "kB")) return std::nullopt;
    return kibToBytes(parts.value(0));
  }
  return std::nullopt;
}

}  // namespace

MemorySource& memorySource() { return AppRoot::current().port<MemorySource, PlatformMemorySource>(); }

void installMemorySource(std::unique_ptr<MemorySource> source) {
  AppRoot::current().setPort<MemorySource>(std::move(source));
}

DeviceRamBytes MeminfoMemorySource::parse(const QByteArray& meminfo) {
  const std::optional<qint64> total = meminfoField(meminfo, "MemTotal");
  const std::optional<qint64> available = meminfoField(meminfo, "MemAvailable");
  // One figure alone would show a full or an empty computer: both or neither.
  if (!total || !available) return {};
  return {total, available};
}

DeviceRamBytes MeminfoMemorySource::readNow() const {
  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return parse(file.readAll());
}

DeviceRamBytes PowerShellMemorySource::parse(const QByteArray& output) {
  const QList<QByteArray> fields = output.simplified().split(' ');
  if (fields.size() < 2) return {};
  // Unlike the meminfo parser, each figure stands alone here: a garbled second field still leaves
  // the total. Fields after the second are ignored.
  return {kibToBytes(fields.at(0)), kibToBytes(fields.at(1))};
}

QCoro::Task<DeviceRamBytes> PowerShellMemorySource::read() {
  ChildProcess child;
  const QStringList argv{QStringLiteral("powershell"), QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                         QStringLiteral("-Command"),
                         QStringLiteral("$os = Get-CimInstance Win32_OperatingSystem;\"$($os.TotalVisibleMemorySize) "
                                        "$($os.FreePhysicalMemory)\"")};
  const bool started = co_await child.startAsync(argv);
  if (!started) co_return DeviceRamBytes{};
  // The wait is limited to ten seconds, after which both figures are reported absent.
  const bool finished = co_await child.waitForFinishedAsync(Millis(std::chrono::seconds(10)));
  if (!finished) co_return DeviceRamBytes{};
  co_return parse(child.readAllStandardOutput());
}

DeviceRamMb toMb(const DeviceRamBytes& bytes) {
  const auto mb = [](const std::optional<qint64>& b) -> std::optional<qint64> {
    if (!b || *b <= 0) return std::nullopt;
    // Adding half a MiB before dividing rounds to nearest: 1572864 bytes (1.5 MiB) gives 2, one
    // byte less gives 1. A positive amount under half a MiB gives 0, not an absent value.
    return (*b + 524288) / 1048576;
  };
  return {mb(bytes.total), mb(bytes.free)};
}

QCoro::Task<DeviceRamBytes> probeDeviceRamBytes() {
  DeviceRamBytes bytes = co_await memorySource().read();
  // An installed source may return zero or negative figures, so they are filtered here whatever
  // the source.
  if (bytes.total && *bytes.total < 1) bytes.total.reset();
  if (bytes.free && *bytes.free < 1) bytes.free.reset();
  co_return bytes;
}

QCoro::Task<DeviceRamMb> probeDeviceRamMb() {
  const DeviceRamBytes bytes = co_await probeDeviceRamBytes();
  co_return toMb(bytes);
}

}  // namespace localai
