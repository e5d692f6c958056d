/*
 * Builds one resource sample by asking sources in order of preference: the channel's map first,
 * then the memory fallback, then the shell queries, each filling only figures still empty.
 * Processor load and network rates are differences between two readings, so the first sample has
 * neither from the counters alone. The channel keeps the previous processor counters and its
 * adapter name, while the probe keeps the previous network sample and the shell's adapter name.
 * That state has no lock and lives across awaits, so probes are meant to run one after another.
 */
#include "features/ai_host/services/device_resource_probe.h"

#include "core/runtime/service_owner.h"
#include "core/runtime/clock.h"
#include "core/shared/utils/checked_integer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>

namespace {

// An unreadable file gives the same empty bytes as an empty one; the parsers below turn both into
// "no figure".
QByteArray devResReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The relative path must not begin with a slash: QDir::filePath returns an absolute path
// unchanged, which would bypass the root.
QString devResUnder(const QString& root, const QString& rel) { return QDir(root).filePath(rel); }

std::optional<qint64> devResInt(const QVariant& v) {
  if (!v.isValid()) return std::nullopt;
  // The stored type decides, not what QVariant could convert: a text such as "12" gives none
  // instead of 12.
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return v.toLongLong();
    case QMetaType::Double:
      return CheckedInteger::truncated(v.toDouble());
    default:
      return std::nullopt;
  }
}

std::optional<double> devResReal(const QVariant& v) {
  if (!v.isValid()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return v.toDouble();
    default:
      return std::nullopt;
  }
}

QString devResVendorName(const QString& hex) {
  static const QHash<QString, QString> names{{QStringLiteral("0x8086"), QStringLiteral("Intel")},
                                             {QStringLiteral("0x10de"), QStringLiteral("NVIDIA")},
                                             {QStringLiteral("0x1002"), QStringLiteral("AMD")},
                                             {QStringLiteral("0x1af4"), QStringLiteral("Virtio")},
                                             {QStringLiteral("0x15ad"), QStringLiteral("VMware")},
                                             {QStringLiteral("0x1234"), QStringLiteral("QEMU")}};
  // An id that is not in the table is returned as it was read, so the adapter still gets a label.
  return names.value(hex.toLower(), hex);
}

}  // namespace

LinuxDeviceResourceChannel::LinuxDeviceResourceChannel() : LinuxDeviceResourceChannel(Options{}) {}

LinuxDeviceResourceChannel::LinuxDeviceResourceChannel(Options options)
    : m_options(std::move(options)) {
  if (!m_options.locator) m_options.locator = std::make_shared<SystemProgramLocator>();
  if (!m_options.runner) m_options.runner = std::make_shared<SystemProcessRunner>();
}

std::optional<LinuxDeviceResourceChannel::CpuTimes> LinuxDeviceResourceChannel::cpuTimesFromStat(
    const QByteArray& stat) {
  for (const QByteArray& line : stat.split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    // Only the summary line matches; the per-core lines start with "cpu0", "cpu1" and so on.
    if (parts.value(0) != "cpu") continue;
    // user nice system idle [iowait irq softirq steal]; guest time is
    // already inside user.
    QList<qint64> counters;
    for (qsizetype i = 1; i < parts.size() && counters.size() < 8; ++i) {
      bool ok = false;
      const qint64 v = parts[i].toLongLong(&ok);
      // Reading ends at the first bad field instead of skipping it, because the position of a
      // counter is its meaning.
      if (!ok || v < 0) break;
      counters << v;
    }
    if (counters.size() < 4) return std::nullopt;
    CpuTimes times;
    for (qint64 v : counters) times.total += v;
    // Waiting for I/O counts as idle time. "cpu 100 0 50 800 50" gives total 1000 and idle 850.
    times.idle = counters[3] + (counters.size() > 4 ? counters[4] : 0);
    return times;
  }
  return std::nullopt;
}

std::optional<std::pair<qint64, qint64>> LinuxDeviceResourceChannel::netFromDev(const QByteArray& dev) {
  qint64 rx = 0;
  qint64 tx = 0;
  bool any = false;
  for (const QByteArray& line : dev.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    // The two heading lines of /proc/net/dev hold no colon and drop out here.
    if (colon < 0) continue;
    const QByteArray name = line.left(colon).trimmed();
    if (name.isEmpty() || name == "lo") continue;
    const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
    // Field 0 is the received bytes and field 8 the sent bytes, so at least nine are needed.
    // "eth0: 1000 10 0 0 0 0 0 0 500 5" adds 1000 to rx and 500 to tx.
    if (fields.size() < 9) continue;
    bool okRx = false;
    bool okTx = false;
    const qint64 r = fields[0].toLongLong(&okRx);
    const qint64 t = fields[8].toLongLong(&okTx);
    if (!okRx || !okTx) continue;
    rx += r;
    tx += t;
    any = true;
  }
  // Tells "no usable interface" apart from interfaces whose counters are really zero.
  if (!any) return std::nullopt;
  return std::pair{rx, tx};
}

std::optional<QString> LinuxDeviceResourceChannel::gpuFromLspci(const QStringList& lines) {
  static const QRegularExpression token(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
  for (const QString& line : lines) {
    QStringList fields;
    auto it = token.globalMatch(line);
    while (it.hasNext()) {
      const auto m = it.next();
      fields << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    }
    // slot, class, vendor, device, then options and the subsystem.
    if (fields.size() < 4) continue;
    const QString cls = fields[1].toLower();
    if (!cls.contains(QStringLiteral("vga")) && !cls.contains(QStringLiteral("3d controller")) &&
        !cls.contains(QStringLiteral("display controller")))
      continue;
    const QString name = (fields[2].trimmed() + u' ' + fields[3].trimmed()).trimmed();
    if (!name.isEmpty()) return name;
  }
  return std::nullopt;
}

std::optional<QString> LinuxDeviceResourceChannel::gpuFromDrm() const {
  const QDir drm(devResUnder(m_options.root, QStringLiteral("sys/class/drm")));
  // The anchors leave out connector entries such as card0-HDMI-A-1, which sit in the same
  // directory.
  static const QRegularExpression card(QStringLiteral("^card\\d+$"));
  QStringList entries = drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QString& entry : entries) {
    if (!card.match(entry).hasMatch()) continue;
    const QString device = drm.filePath(entry + QStringLiteral("/device"));
    const QString vendor = QString::fromUtf8(devResReadFile(device + QStringLiteral("/vendor"))).trimmed();
    if (vendor.isEmpty()) continue;
    QString product = QString::fromUtf8(devResReadFile(device + QStringLiteral("/product_name"))).trimmed();
    // Without a product name the numeric device id stands in, giving for example "Intel 0x9a49".
    if (product.isEmpty()) product = QString::fromUtf8(devResReadFile(device + QStringLiteral("/device"))).trimmed();
    return (devResVendorName(vendor) + u' ' + product).trimmed();
  }
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> LinuxDeviceResourceChannel::lookUpGpu() {
  if (m_gpuTried) co_return std::optional<QString>(m_gpu);
  // Set before the first await, so the lookup runs once whatever its outcome: a failure is not
  // retried, and a call arriving meanwhile gets the name known so far instead of starting a second
  // lspci.
  m_gpuTried = true;
  const QString lspciName = QStringLiteral("lspci");
  const std::optional<QString> lspci = co_await m_options.locator->find(lspciName);
  if (lspci) {
    const QString program = *lspci;
    const QStringList args{QStringLiteral("-mm")};
    const QStringList noUserText;
    const Millis limit(4000);
    const ProgramRun run = co_await m_options.runner->run(program, args, limit, noUserText);
    if (run.succeeded()) m_gpu = gpuFromLspci(run.outputLines);
  }
  // The /sys lookup covers lspci being absent, failing, or listing no display controller.
  if (!m_gpu) m_gpu = gpuFromDrm();
  co_return std::optional<QString>(m_gpu);
}

// Each figure goes into the map only when its source gave one; a missing key is what makes the
// probe turn to its other sources.
QCoro::Task<std::optional<QVariantMap>> LinuxDeviceResourceChannel::read() {
  QVariantMap out;
  localai::MemorySource& source = m_options.memory ? *m_options.memory : localai::memorySource();
  const localai::DeviceRamBytes memory = co_await source.read();
  if (memory.total) out.insert(QStringLiteral("ramTotal"), *memory.total);
  if (memory.free) out.insert(QStringLiteral("ramAvail"), *memory.free);

  const QStorageInfo storage(m_options.storagePath);
  if (storage.isValid() && storage.isReady()) {
    out.insert(QStringLiteral("diskTotal"), storage.bytesTotal());
    out.insert(QStringLiteral("diskFree"), storage.bytesAvailable());
  }

  const auto cpu = cpuTimesFromStat(devResReadFile(devResUnder(m_options.root, QStringLiteral("proc/stat"))));
  // The counters run since boot, so a load needs two readings; the first read leaves "cpuUsage"
  // out.
  if (cpu && m_lastCpu) {
    const qint64 total = cpu->total - m_lastCpu->total;
    const qint64 idle = cpu->idle - m_lastCpu->idle;
    // Guards the division and keeps the result within 0 to 100 when counters stand still or step
    // back. If total grows by 400 and idle by 300, the load is 100 * 100 / 400 = 25 percent.
    if (total > 0 && idle >= 0 && idle <= total)
      out.insert(QStringLiteral("cpuUsage"), 100.0 * double(total - idle) / double(total));
  }
  // Stored even when none: after a failed reading the next one only sets a new base, and the load
  // returns with the one after it.
  m_lastCpu = cpu;

  const std::optional<QString> gpu = co_await lookUpGpu();
  if (gpu) out.insert(QStringLiteral("gpu"), *gpu);

  const auto net = netFromDev(devResReadFile(devResUnder(m_options.root, QStringLiteral("proc/net/dev"))));
  if (net) {
    out.insert(QStringLiteral("netRx"), net->first);
    out.insert(QStringLiteral("netTx"), net->second);
  }
  co_return out;
}

// The shell starts as one that answers none, and setShell keeps it non-null, so probe calls it
// unchecked. The channel may be set to null and is checked.
DeviceResourceProbe::DeviceResourceProbe()
    : m_channel(std::make_unique<LinuxDeviceResourceChannel>()),
      m_shell(std::make_unique<NoResourceShell>()),
      m_ramFallback(&localai::probeDeviceRamMb) {}

DeviceResourceProbe::~DeviceResourceProbe() = default;

DeviceResourceProbe& DeviceResourceProbe::instance() { return AppRoot::current().get<DeviceResourceProbe>(); }

void DeviceResourceProbe::setChannel(std::unique_ptr<DeviceResourceChannel> channel) { m_channel = std::move(channel); }
void DeviceResourceProbe::setShell(std::unique_ptr<ResourceShell> shell) {
  m_shell = shell ? std::move(shell) : std::make_unique<NoResourceShell>();
}

// Only the probe's own state is cleared; the channel keeps its adapter name and processor
// counters.
void DeviceResourceProbe::resetRun() {
  m_lastNet.reset();
  m_gpuTried = false;
  m_gpu.reset();
}

// Expects the total and then the free space, in bytes, separated by white space. The two are read
// independently, so one bad number leaves the other usable.
std::pair<std::optional<qint64>, std::optional<qint64>> DeviceResourceProbe::parseDisk(
    const std::optional<QString>& out) {
  if (!out) return {};
  const QStringList parts = out->trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (parts.size() < 2) return {};
  auto read = [](const QString& part) -> std::optional<qint64> {
    bool ok = false;
    const qint64 v = part.toLongLong(&ok);
    return ok ? bytesToMb(v) : std::nullopt;
  };
  return {read(parts[0]), read(parts[1])};
}

std::optional<double> DeviceResourceProbe::parseCpu(const std::optional<QString>& out) {
  if (!out) return std::nullopt;
  bool ok = false;
  const double v = out->trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<std::pair<qint64, qint64>> DeviceResourceProbe::parseNet(const std::optional<QString>& out) {
  if (!out) return std::nullopt;
  const QStringList parts = out->trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (parts.size() < 2) return std::nullopt;
  bool okRx = false;
  bool okTx = false;
  const qint64 rx = parts[0].toLongLong(&okRx);
  const qint64 tx = parts[1].toLongLong(&okTx);
  // Unlike the disk reading, this is all or nothing, since a sample needs both counters.
  if (!okRx || !okTx) return std::nullopt;
  return std::pair{rx, tx};
}

QCoro::Task<std::optional<QString>> DeviceResourceProbe::shellGpu() {
  if (!m_gpuTried) {
    // An empty or failed answer is remembered too; the shell is asked for the adapter again only
    // after resetRun.
    m_gpuTried = true;
    const std::optional<QString> out = co_await m_shell->run(ResourceShell::Query::gpu);
    if (out && !out->trimmed().isEmpty()) m_gpu = out->trimmed();
  }
  co_return std::optional<QString>(m_gpu);
}

QCoro::Task<DeviceResources> DeviceResourceProbe::probe() {
  DeviceResources r;
  std::optional<QVariantMap> answer;
  if (m_channel) answer = co_await m_channel->read();
  const QVariantMap map = answer.value_or(QVariantMap{});

  r.ramTotalMb = bytesToMb(devResInt(map.value(QStringLiteral("ramTotal"))));
  r.ramAvailMb = bytesToMb(devResInt(map.value(QStringLiteral("ramAvail"))));
  r.diskTotalMb = bytesToMb(devResInt(map.value(QStringLiteral("diskTotal"))));
  r.diskFreeMb = bytesToMb(devResInt(map.value(QStringLiteral("diskFree"))));
  r.cpuUsage = devResReal(map.value(QStringLiteral("cpuUsage")));
  const QVariant gpu = map.value(QStringLiteral("gpu"));
  // A value of another type or a blank text leaves the adapter unknown, so the shell query below
  // can still fill it.
  if (gpu.typeId() == QMetaType::QString && !gpu.toString().trimmed().isEmpty()) r.gpu = gpu.toString().trimmed();
  const std::optional<qint64> nativeRx = devResInt(map.value(QStringLiteral("netRx")));
  const std::optional<qint64> nativeTx = devResInt(map.value(QStringLiteral("netTx")));

  // One missing memory figure is enough to ask the fallback, but a figure the channel gave is
  // kept.
  if ((!r.ramTotalMb || !r.ramAvailMb) && m_ramFallback) {
    const localai::DeviceRamMb ram = co_await m_ramFallback();
    if (!r.ramTotalMb) r.ramTotalMb = ram.total;
    if (!r.ramAvailMb) r.ramAvailMb = ram.free;
  }

  // One gap starts all three queries, and the checks after them keep the figures already known.
  if (!r.diskTotalMb || !r.cpuUsage || !r.gpu) {
    // The three queries run side by side; each task starts when made.
    auto disk = m_shell->run(ResourceShell::Query::disk);
    auto cpu = m_shell->run(ResourceShell::Query::cpu);
    auto gpuName = shellGpu();
    const auto diskOut = co_await disk;
    const auto cpuOut = co_await cpu;
    const auto gpuOut = co_await gpuName;
    const auto [total, free] = parseDisk(diskOut);
    if (!r.diskTotalMb) r.diskTotalMb = total;
    if (!r.diskFreeMb) r.diskFreeMb = free;
    if (!r.cpuUsage) r.cpuUsage = parseCpu(cpuOut);
    if (!r.gpu) r.gpu = gpuOut;
  }

  std::optional<NetSample> current;
  // Both counters at zero count as no native answer and the shell is asked. With rx 5000 and tx 0
  // the native pair is used.
  if (nativeRx && nativeTx && !(*nativeRx < 1 && *nativeTx < 1)) {
    current = NetSample{*nativeRx, *nativeTx, 0, NetSource::native};
  } else {
    const auto shellNet = parseNet(co_await m_shell->run(ResourceShell::Query::netCounters));
    if (shellNet) current = NetSample{shellNet->first, shellNet->second, 0, NetSource::shell};
  }
  if (current) {
    current->atMs = Clock::instance().nowMsSinceEpoch();
    // Counters of different sources may start from different bases, so a change of source gives no
    // rate for that probe. The clock must also have moved on, or the division would have no valid
    // span.
    if (m_lastNet && m_lastNet->source == current->source && current->atMs > m_lastNet->atMs) {
      const double seconds = double(current->atMs - m_lastNet->atMs) / 1000.0;
      auto rate = [seconds](qint64 now, qint64 before) {
        // A counter below its earlier value has restarted, and gives 0 instead of a negative rate.
        // Otherwise 307200 more bytes in 3 seconds is 300 KB / 3 = 100 KB/s.
        return now < before ? 0.0 : double(now - before) / 1024.0 / seconds;
      };
      r.netRxKBps = rate(current->rx, m_lastNet->rx);
      r.netTxKBps = rate(current->tx, m_lastNet->tx);
    }
    // Replaced even when no rate was made, so the next probe can compare with it. When no source
    // answers, the older sample stays and the next rate averages over the longer gap.
    m_lastNet = current;
  }

  r.processors = QThread::idealThreadCount();
  co_return r;
}
