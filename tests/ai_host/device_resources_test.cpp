// This computer's figures: the Linux reader over a fixture /proc and /sys
// tree, the probe's fallbacks and rates, the 3 s monitor, the gate and the
// meters' formats.

#include "features/ai_host/domain/device_resources.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/ai_host/services/device_resource_probe.h"

#include "local_ai_setup/memory_test_support.h"
#include "support/ai_host_fakes.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fixtures are found through HALVIX_SOURCE_DIR; while it is unset the path is relative to the
// working folder.
QString resFixture(const QString& name) {
  return QDir(qEnvironmentVariable("HALVIX_SOURCE_DIR")).filePath(QStringLiteral("tests/ai_host/") + name);
}

// ASSERT_TRUE needs a void function and leaves only this helper, so a failed open marks the test
// as failed but the caller runs on.
void resWrite(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// QFile::copy does not overwrite, so the target must be a fresh folder: a file already there makes
// the whole copy return false.
bool resCopyTree(const QString& from, const QString& to) {
  QDir src(from);
  QDir().mkpath(to);
  for (const QFileInfo& e : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    const QString target = QDir(to).filePath(e.fileName());
    if (e.isDir()) {
      if (!resCopyTree(e.filePath(), target)) return false;
    } else if (!QFile::copy(e.filePath(), target)) {
      return false;
    }
  }
  return true;
}

// Empty lines are skipped, and a file that cannot be opened gives an empty list, the same as an
// empty file.
QStringList resLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Answers `lspci -mm` with fixed lines and counts the runs.
class LspciRunner final : public ProcessRunner {
public:
  explicit LspciRunner(QStringList lines, bool fails = false) : m_lines(std::move(lines)), m_fails(fails) {}
  // The program path, the time limit and the last list are ignored. The run count shows whether a
  // reader asks again or keeps its first answer.
  QCoro::Task<ProgramRun> run(QString, QStringList arguments, Millis, QStringList) override {
    ++runs;
    lastArguments = arguments;
    ProgramRun out;
    out.started = true;
    out.exitCode = m_fails ? 1 : 0;
    out.outputLines = m_lines;
    co_return out;
  }
  int runs = 0;
  QStringList lastArguments;

private:
  QStringList m_lines;
  bool m_fails;
};

// The answer is shared with the test, which can change it after the probe has taken ownership of
// the channel. An empty optional stands for no platform side at all, which differs from a map that
// lacks some keys.
class FixedChannel final : public DeviceResourceChannel {
public:
  explicit FixedChannel(std::shared_ptr<std::optional<QVariantMap>> answer) : m_answer(std::move(answer)) {}
  QCoro::Task<std::optional<QVariantMap>> read() override { const std::optional<QVariantMap> answer = *m_answer;
    co_return answer;
  }

private:
  std::shared_ptr<std::optional<QVariantMap>> m_answer;
};

// A query without an entry in outputs yields an empty optional, which is how a test makes one
// shell command fail; runs still counts it.
struct ShellLog {
  QHash<ResourceShell::Query, std::optional<QString>> outputs;
  QHash<ResourceShell::Query, int> runs;
};

class TableShell final : public ResourceShell {
public:
  explicit TableShell(std::shared_ptr<ShellLog> log) : m_log(std::move(log)) {}
  QCoro::Task<std::optional<QString>> run(Query query) override {
    ++m_log->runs[query];
    co_return m_log->outputs.value(query);
  }

private:
  std::shared_ptr<ShellLog> m_log;
};

class DeviceRootTest : public ::testing::Test {
public:
  // Each call copies the fixture tree into a new folder, root1, root2 and so on, because a test
  // may call it again and the copy cannot go over existing files.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.filePath(QStringLiteral("root%1").arg(++roots));
    ASSERT_TRUE(resCopyTree(resFixture(QStringLiteral("device_root")), root));
    programs->insert(QStringLiteral("lspci"), QStringLiteral("/usr/bin/lspci"));
  }

  // The reader gets the tree for its files, the table for finding lspci and the tree's own meminfo
  // for memory, so those figures are fixed. The storage path is a real temporary folder whose size
  // differs between computers, so tests check only that disk figures are there.
  std::unique_ptr<LinuxDeviceResourceChannel> channel(std::shared_ptr<LspciRunner> lspci) {
    LinuxDeviceResourceChannel::Options o;
    o.root = root;
    o.storagePath = root;
    o.locator = std::make_shared<TableProgramLocator>(programs);
    o.runner = std::move(lspci);
    o.memory = std::make_shared<localai::MeminfoMemorySource>(at("proc/meminfo"));
    return std::make_unique<LinuxDeviceResourceChannel>(o);
  }

  QString at(const char* rel) const { return QDir(root).filePath(QString::fromLatin1(rel)); }

  QTemporaryDir dir;
  QString root;
  int roots = 0;
  std::shared_ptr<QHash<QString, QString>> programs = std::make_shared<QHash<QString, QString>>();
  ScopedFakeClock clock;
};

}  // namespace

TEST_F(DeviceRootTest, TheReaderAnswersTheChannelsMapFromTheTreeAndCpuFromTheSecondRead) {
  auto lspci = std::make_shared<LspciRunner>(resLines(resFixture(QStringLiteral("lspci_display.txt"))));
  auto reader = channel(lspci);

  const QVariantMap first = *taskResult(reader->read());
  // The map carries bytes while meminfo counts in kB, hence the factor of 1024.
  EXPECT_EQ(first.value(QStringLiteral("ramTotal")).toLongLong(), 16384000LL * 1024);
  EXPECT_EQ(first.value(QStringLiteral("ramAvail")).toLongLong(), 8192000LL * 1024);
  EXPECT_GT(first.value(QStringLiteral("diskTotal")).toLongLong(), 0);
  EXPECT_TRUE(first.contains(QStringLiteral("diskFree")));
  EXPECT_FALSE(first.contains(QStringLiteral("cpuUsage"))) << "no rate before a previous read";
  EXPECT_EQ(first.value(QStringLiteral("gpu")).toString(), QStringLiteral("Intel Corporation UHD Graphics 620"));
  EXPECT_EQ(lspci->lastArguments, QStringList{QStringLiteral("-mm")});
  // "lo" is left out of the sums.
  EXPECT_EQ(first.value(QStringLiteral("netRx")).toLongLong(), 1000000 + 48576);
  EXPECT_EQ(first.value(QStringLiteral("netTx")).toLongLong(), 500000 + 24288);

  // 100 more busy and 300 more idle jiffies (idle + iowait): 25 %.
  resWrite(at("proc/stat"), "cpu  150 0 150 950 150 0 0 0 0 0\n");
  // The new line adds up to 1400 jiffies, 1100 of them idle or iowait. Against 1000 and 800 at the
  // first read, 400 have passed and 100 were busy: 100 / 400 is 25 %.
  const QVariantMap second = *taskResult(reader->read());
  EXPECT_DOUBLE_EQ(second.value(QStringLiteral("cpuUsage")).toDouble(), 25.0);
  EXPECT_EQ(lspci->runs, 1) << "the adapter is looked up once";
}

TEST_F(DeviceRootTest, BrokenOrMissingFilesLeaveTheirFiguresOut) {
  struct Case {
    const char* name;
    std::function<void(DeviceRootTest&)> breakIt;
    QStringList missing;
  };
  // Each case damages one file and names the keys that must then be absent, not zero. The second
  // has a readable MemTotal, yet both memory figures go, since they are only given together. In
  // the last, nothing is left to sum once lo is skipped.
  const QList<Case> cases{
      {"no meminfo", [](DeviceRootTest& t) { QFile::remove(t.at("proc/meminfo")); },
       {QStringLiteral("ramTotal"), QStringLiteral("ramAvail")}},
      {"meminfo without MemAvailable",
       [](DeviceRootTest& t) { resWrite(t.at("proc/meminfo"), "MemTotal: 1000 kB\nMemFree: x kB\n"); },
       {QStringLiteral("ramTotal"), QStringLiteral("ramAvail")}},
      {"no net/dev", [](DeviceRootTest& t) { QFile::remove(t.at("proc/net/dev")); },
       {QStringLiteral("netRx"), QStringLiteral("netTx")}},
      {"only lo", [](DeviceRootTest& t) { resWrite(t.at("proc/net/dev"), "h\nh\n lo: 1 2 3 4 5 6 7 8 9 10\n"); },
       {QStringLiteral("netRx"), QStringLiteral("netTx")}},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp once, so the first case works in root2. A fresh tree for
    // each case keeps the damage of one from showing up in the next.
    SetUp();
    c.breakIt(*this);
    auto reader = channel(std::make_shared<LspciRunner>(QStringList{}));
    const QVariantMap map = *taskResult(reader->read());
    for (const QString& key : c.missing) EXPECT_FALSE(map.contains(key)) << c.name << " " << key.toStdString();
  }
}

TEST_F(DeviceRootTest, MemoryComesFromTheProcesssSourceUnlessOneIsGiven) {
  // The options below leave memory unset, so the reader has to take this installed source; the
  // tree's meminfo would give other numbers.
  ScriptedMemorySource::install({{3072 * kMiB, 1024 * kMiB}});
  LinuxDeviceResourceChannel::Options o;
  o.root = root;
  o.storagePath = root;
  o.locator = std::make_shared<TableProgramLocator>(programs);
  o.runner = std::make_shared<LspciRunner>(QStringList{});
  LinuxDeviceResourceChannel reader(o);
  const QVariantMap map = *taskResult(reader.read());
  EXPECT_EQ(map.value(QStringLiteral("ramTotal")).toLongLong(), 3072 * kMiB);
  EXPECT_EQ(map.value(QStringLiteral("ramAvail")).toLongLong(), 1024 * kMiB);

  // Without a platform side the probe's fallback reads the same source.
  DeviceResourceProbe probe;
  // The shared optional is empty, so the channel answers nothing, and the probe's default memory
  // fallback is the one under test: no setRamFallback call replaces it. The probe reports MB where
  // the channel reports bytes.
  probe.setChannel(std::make_unique<FixedChannel>(std::make_shared<std::optional<QVariantMap>>()));
  const DeviceResources sample = taskResult(probe.probe());
  EXPECT_EQ(sample.ramTotalMb, 3072);
  EXPECT_EQ(sample.ramAvailMb, 1024);
}

TEST(DeviceResourceReading, StatLinesAndLspciOutput) {
  EXPECT_FALSE(LinuxDeviceResourceChannel::cpuTimesFromStat("cpu  1 2 3\n").has_value()) << "fewer than four";
  EXPECT_FALSE(LinuxDeviceResourceChannel::cpuTimesFromStat("intr 5\n").has_value());
  // Four fields are the least that is accepted: user, nice, system and idle. Here 10 + 0 + 10 + 80
  // gives the total of 100.
  const auto four = LinuxDeviceResourceChannel::cpuTimesFromStat("cpu 10 0 10 80\n");
  ASSERT_TRUE(four);
  EXPECT_EQ(four->total, 100);
  EXPECT_EQ(four->idle, 80);
  // guest and guest_nice are inside user already: not counted twice.
  EXPECT_EQ(LinuxDeviceResourceChannel::cpuTimesFromStat("cpu 10 0 10 80 0 0 0 0 50 50\n")->total, 100);

  EXPECT_EQ(LinuxDeviceResourceChannel::gpuFromLspci(resLines(resFixture(QStringLiteral("lspci_display.txt")))),
            QStringLiteral("Intel Corporation UHD Graphics 620"));
  EXPECT_EQ(LinuxDeviceResourceChannel::gpuFromLspci(resLines(resFixture(QStringLiteral("lspci_no_display.txt")))),
            std::nullopt);
  // A 3D controller counts as a display adapter too. The name is the vendor and device fields
  // joined by a space; the class and the revision are left out.
  EXPECT_EQ(LinuxDeviceResourceChannel::gpuFromLspci(
                {QStringLiteral(R"(01:00.0 "3D controller" "NVIDIA Corporation" "GP108M" -ra1)")}),
            QStringLiteral("NVIDIA Corporation GP108M"));
}

TEST_F(DeviceRootTest, WithoutADisplayControllerTheAdapterComesFromDrmOrStaysUnknown) {
  // lspci runs and answers here, but with no display line, so the reader goes on to the tree's
  // sys/class/drm entries.
  auto noDisplay = std::make_shared<LspciRunner>(resLines(resFixture(QStringLiteral("lspci_no_display.txt"))));
  EXPECT_EQ(taskResult(channel(noDisplay)->read())->value(QStringLiteral("gpu")).toString(),
            QStringLiteral("Intel 0x5917"));

  programs->clear();  // no pciutils
  // With the table empty and this folder gone both sources fail. The key must then be missing on
  // repeated reads, and the runner must not be called for a program that was not found.
  QDir(at("sys/class/drm")).removeRecursively();
  auto none = std::make_shared<LspciRunner>(QStringList{});
  auto reader = channel(none);
  EXPECT_FALSE(taskResult(reader->read())->contains(QStringLiteral("gpu")));
  EXPECT_FALSE(taskResult(reader->read())->contains(QStringLiteral("gpu")));
  EXPECT_EQ(none->runs, 0);
}

TEST_F(DeviceRootTest, AProbeOnTheTreeHasRatesFromItsSecondCall) {
  DeviceResourceProbe probe;
  probe.setChannel(channel(std::make_shared<LspciRunner>(resLines(resFixture(QStringLiteral("lspci_display.txt"))))));
  // An empty function takes the memory fallback away, so the memory figures below can only come
  // from the tree.
  probe.setRamFallback({});

  const DeviceResources first = taskResult(probe.probe());
  EXPECT_EQ(first.ramTotalMb, 16000);
  EXPECT_EQ(first.ramAvailMb, 8000);
  EXPECT_TRUE(first.diskTotalMb.has_value());
  EXPECT_EQ(first.cpuUsage, std::nullopt);
  EXPECT_EQ(first.netRxKBps, std::nullopt);
  EXPECT_EQ(first.netTxKBps, std::nullopt);
  EXPECT_GT(first.processors, 0);

  // 2 s later: 40 KB more received; eth0's sent counter went down (reset).
  clock.advance(Millis(2000));
  resWrite(at("proc/stat"), "cpu  200 0 200 700 100 0 0 0\n");
  resWrite(at("proc/net/dev"), "h\nh\n  eth0: 1040960 0 0 0 0 0 0 0 100 0 0 0 0 0 0 0\n"
                                "  wlan0: 48576 0 0 0 0 0 0 0 24288 0 0 0 0 0 0 0\n");
  // Received bytes rise from 1048576 to 1040960 + 48576 = 1089536, which is 40960 in 2 s or 20
  // KB/s. Sent bytes fall from 524288 to 24388, and a negative difference is reported as 0. The
  // stat line adds 200 jiffies with idle and iowait still at 800 together, so the CPU was fully
  // busy.
  const DeviceResources second = taskResult(probe.probe());
  EXPECT_DOUBLE_EQ(*second.cpuUsage, 100.0);
  EXPECT_DOUBLE_EQ(*second.netRxKBps, 20.0);
  EXPECT_DOUBLE_EQ(*second.netTxKBps, 0.0);
}

TEST(DeviceResourceProbeTest, TheShellFillsWhatTheChannelLeavesOut) {
  ScopedFakeClock clock;
  auto answer = std::make_shared<std::optional<QVariantMap>>();
  auto log = std::make_shared<ShellLog>();
  // Total comes first, then free, both in bytes; the spaces and the newline around them must not
  // matter. 214748364800 / 1048576 is 204800 MB.
  log->outputs[ResourceShell::Query::disk] = QStringLiteral("  214748364800 107374182400\n");
  log->outputs[ResourceShell::Query::cpu] = QStringLiteral("12.5");
  log->outputs[ResourceShell::Query::netCounters] = QStringLiteral("1048576 2097152");
  DeviceResourceProbe probe;
  probe.setChannel(std::make_unique<FixedChannel>(answer));
  probe.setShell(std::make_unique<TableShell>(log));
  probe.setRamFallback([]() -> QCoro::Task<localai::DeviceRamMb> { co_return localai::DeviceRamMb{8192, 4096}; });

  // No platform side: everything from the fallbacks; the first has no rates.
  const DeviceResources first = taskResult(probe.probe());
  EXPECT_EQ(first.ramTotalMb, 8192);
  EXPECT_EQ(first.diskTotalMb, 204800);
  EXPECT_EQ(first.diskFreeMb, 102400);
  // The shell's CPU figure is already a percentage and is there at once, while its network
  // counters need a second sample to become a rate.
  EXPECT_EQ(first.cpuUsage, 12.5);
  EXPECT_EQ(first.gpu, std::nullopt);
  EXPECT_EQ(first.netRxKBps, std::nullopt);

  clock.advance(Millis(1000));
  // 1024 bytes more than before, over the 1 s just passed, makes 1 KB/s; the sent counter stands
  // still.
  log->outputs[ResourceShell::Query::netCounters] = QStringLiteral("1049600 2097152");
  const DeviceResources second = taskResult(probe.probe());
  EXPECT_DOUBLE_EQ(*second.netRxKBps, 1.0);
  EXPECT_DOUBLE_EQ(*second.netTxKBps, 0.0);
  EXPECT_EQ(log->runs[ResourceShell::Query::gpu], 1) << "a failed adapter lookup is not retried";

  // Native counters both 0 fall back to the shell's; a switch of source
  // starts the rates over. A byte count of 0 is unknown, not 0 MB.
  *answer = QVariantMap{{QStringLiteral("netRx"), 0},
                        {QStringLiteral("netTx"), 0},
                        {QStringLiteral("ramTotal"), 0},
                        {QStringLiteral("diskTotal"), QStringLiteral("not a number")},
                        {QStringLiteral("gpu"), QStringLiteral("  ")}};
  // Taken before the probe, so that the check below counts just the one extra shell run that the
  // zero native counters cause.
  const int netRuns = log->runs[ResourceShell::Query::netCounters];
  clock.advance(Millis(1000));
  const DeviceResources third = taskResult(probe.probe());
  EXPECT_EQ(log->runs[ResourceShell::Query::netCounters], netRuns + 1);
  // This sample and the last both came from the shell, so the rate goes on without a gap.
  EXPECT_TRUE(third.netRxKBps.has_value());
  EXPECT_EQ(third.ramTotalMb, 8192) << "0 bytes is unknown, so the fallback fills it";
  EXPECT_EQ(third.diskTotalMb, 204800) << "a value of the wrong type is missing";

  *answer = QVariantMap{{QStringLiteral("netRx"), 5000}, {QStringLiteral("netTx"), 0}};
  clock.advance(Millis(1000));
  EXPECT_EQ(taskResult(probe.probe()).netRxKBps, std::nullopt) << "first native sample after shell ones";
}

TEST(DeviceResourceProbeTest, ShellOutputsThatCannotBeRead) {
  using P = DeviceResourceProbe;
  EXPECT_EQ(P::parseDisk(QStringLiteral("1073741824")), (std::pair<std::optional<qint64>, std::optional<qint64>>{}))
      << "one number gives neither disk figure";
  // With two words each is read by its place: the bad first one loses the total, while the second
  // still gives 1024 MB free.
  EXPECT_EQ(P::parseDisk(QStringLiteral("x 1073741824")).first, std::nullopt);
  EXPECT_EQ(P::parseDisk(QStringLiteral("x 1073741824")).second, 1024);
  EXPECT_EQ(P::parseDisk(std::nullopt).first, std::nullopt);
  EXPECT_EQ(P::parseCpu(QStringLiteral("busy")), std::nullopt);
  // Unlike the disk figures, the counters are all or nothing: one bad or missing number drops the
  // pair.
  EXPECT_EQ(P::parseNet(QStringLiteral("12 x")), std::nullopt);
  EXPECT_EQ(P::parseNet(QStringLiteral("12")), std::nullopt);
}

TEST(DeviceResourcesGetters, UsedFiguresAndFractions) {
  DeviceResources r;
  EXPECT_EQ(r.ramUsedMb(), std::nullopt);
  EXPECT_EQ(r.ramUsedFrac(), std::nullopt);
  r.ramTotalMb = 8000;
  // The difference would be -1000; the used figure stops at 0 and so does the fraction.
  r.ramAvailMb = 9000;  // available above total
  EXPECT_EQ(r.ramUsedMb(), 0);
  EXPECT_EQ(r.ramUsedFrac(), 0.0);
  r.ramAvailMb = 2000;
  EXPECT_EQ(r.ramUsedMb(), 6000);
  EXPECT_DOUBLE_EQ(*r.ramUsedFrac(), 0.75);
  // Used is still a plain 0 here, but the fraction would divide by zero and is left unknown.
  r.diskTotalMb = 0;
  r.diskFreeMb = 0;
  EXPECT_EQ(r.diskUsedMb(), 0);
  EXPECT_EQ(r.diskUsedFrac(), std::nullopt) << "a total of 0 gives no fraction";
}

TEST(ResourceGateTest, DiskThenMemory) {
  auto sample = [](std::optional<qint64> free, std::optional<qint64> total) {
    DeviceResources r;
    r.diskFreeMb = free;
    r.ramTotalMb = total;
    return r;
  };
  struct Case {
    DeviceResources sample;
    std::optional<qint64> disk;
    std::optional<qint64> ram;
    bool ok;
    QString reason;
  };
  // The first two rows mark the edge: a need of 1000 MB passes with 1150 MB free and fails with
  // 1149, a margin of 15 % that the text does not mention. A need left empty is not checked, and
  // an unknown figure passes even a large need. In the memory row 7990 and 8000 MB both print as
  // 7.8 GB, though the check compares the exact numbers.
  const QList<Case> cases{
      {sample(1150, 16000), 1000, std::nullopt, true, {}},
      // Both sizes go through the gate's format, so 1149 MB reads as GB.
      {sample(1149, 16000), 1000, std::nullopt, false, QStringLiteral("Needs ~1000 MB free disk; only 1.1 GB left.")},
      {sample(100000, 7990), std::nullopt, 8000, false,
       QStringLiteral("Needs ~7.8 GB RAM to run; this device has 7.8 GB.")},
      {sample(10, 10), std::nullopt, std::nullopt, true, {}},
      {DeviceResources{}, 5000, 99999, true, {}},
      // Both short: only the disk reason.
      {sample(100, 100), 1000, 8000, false, QStringLiteral("Needs ~1000 MB free disk; only 100 MB left.")},
  };
  for (const Case& c : cases) {
    const GateResult g = ResourceGate::check(c.sample, c.disk, c.ram);
    EXPECT_EQ(g.ok, c.ok) << c.reason.toStdString();
    EXPECT_EQ(g.reason(), c.reason);
  }
  EXPECT_TRUE(ResourceGate::passing().ok);
  EXPECT_TRUE(ResourceGate::passing().reason().isEmpty());
}

TEST(ResourceFormatTest, SizesRatesAndTones) {
  using namespace resource_format;
  // Sizes turn to GB from 1024 MB. Only an exact multiple drops the decimal: 2048 gives 2 GB,
  // while 2049, about 2.001, gives 2.0 GB.
  const QList<std::pair<qint64, const char*>> gate{
      {1000, "1000 MB"}, {2048, "2 GB"}, {2049, "2.0 GB"}, {4700, "4.6 GB"}, {16000, "15.6 GB"}};
  for (const auto& [mb, text] : gate) EXPECT_EQ(gateSize(mb), QString::fromUtf8(text)) << mb;
  // The panel drops the decimal by size instead: 10239 MB is still shown as 10.0 GB, and from
  // 10240 MB whole GB are shown.
  const QList<std::pair<std::optional<qint64>, const char*>> panel{
      {std::nullopt, "—"}, {1000, "1000 MB"}, {1536, "1.5 GB"}, {10239, "10.0 GB"}, {10240, "10 GB"}, {32768, "32 GB"}};
  for (const auto& [mb, text] : panel) EXPECT_EQ(panelSize(mb), QString::fromUtf8(text));
  // The unit is chosen before rounding, so 1023.6 stays in KB/s and reads 1024 KB/s, while 1024.0
  // moves on to MB/s.
  const QList<std::pair<std::optional<double>, const char*>> rates{
      {std::nullopt, "—"}, {1023.6, "1024 KB/s"}, {1024.0, "1.0 MB/s"}, {0.5, "1 KB/s"}, {10.4, "10 KB/s"}};
  for (const auto& [kbps, text] : rates) EXPECT_EQ(rate(kbps), QString::fromUtf8(text));

  // Both limits belong to the calmer tone: exactly 0.9 is still a warning and exactly 0.75 still a
  // success. An unknown fraction is muted, and one above 1 is danger.
  EXPECT_EQ(meterTone(0.9), Tone::warning);
  EXPECT_EQ(meterTone(0.9000001), Tone::danger);
  EXPECT_EQ(meterTone(0.75), Tone::success);
  EXPECT_EQ(meterTone(0.7500001), Tone::warning);
  EXPECT_EQ(meterTone(std::nullopt), Tone::muted);
  EXPECT_EQ(meterTone(100.4 / 100.0), Tone::danger);
}

namespace {

// The monitor is one shared instance, so holders left by an earlier test are released before and
// after each test.
class MonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    while (monitor().holders() > 0) monitor().stop();
    // The count goes up before any wait, so probes tells how many were started. The memory total
    // carries that number, 1001 for the first, which lets a test see whose sample was published.
    monitor().setProbe([this]() -> QCoro::Task<DeviceResources> {
      ++probes;
      if (slow) co_await Clock::instance().sleep(Millis(5000));
      if (fail) throw std::runtime_error("probe failed");
      DeviceResources r;
      r.ramTotalMb = 1000 + probes;
      co_return r;
    });
    QObject::connect(&monitor().latest(), &ChangeNotifier::changed, &context, [this] { ++published; });
  }
  void TearDown() override {
    while (monitor().holders() > 0) monitor().stop();
    monitor().stop();
    // A slow probe sleeps for 5 s and then uses this fixture's members, so it has to end while
    // they still exist. After that the probe, which captured this, is taken out of the shared
    // monitor.
    clock.advance(Millis(10000));  // let a slow probe finish
    monitor().setProbe({});
  }
  static DeviceResourceMonitor& monitor() { return DeviceResourceMonitor::instance(); }

  ScopedFakeClock clock;
  QObject context;
  int probes = 0;
  int published = 0;
  bool slow = false;
  bool fail = false;
};

}  // namespace

TEST_F(MonitorTest, HoldersShareOneTimerAndTheFirstStartSamplesAtOnce) {
  monitor().stop();  // without a start
  EXPECT_EQ(monitor().holders(), 0);
  EXPECT_FALSE(monitor().sampling());

  monitor().start();
  EXPECT_EQ(probes, 1) << "the immediate sample";
  EXPECT_EQ(monitor().latest().value().ramTotalMb, 1001);
  monitor().start();
  EXPECT_EQ(probes, 1) << "a second holder adds no sample";
  // A timer per holder would have brought the count to 3 here.
  clock.advance(Millis(3000));
  EXPECT_EQ(probes, 2) << "and no timer";

  monitor().stop();
  EXPECT_TRUE(monitor().sampling());
  clock.advance(Millis(3000));
  EXPECT_EQ(probes, 3);
  monitor().stop();
  EXPECT_FALSE(monitor().sampling());
  // Three more ticks would fit into these 9 s if the timer were still running.
  clock.advance(Millis(9000));
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(monitor().latest().value().ramTotalMb, 1003) << "the last sample stays";
}

TEST_F(MonitorTest, ATickWhileAProbeIsOutIsDroppedAndAFailureKeepsTheSample) {
  monitor().start();
  const DeviceResources before = monitor().latest().value();
  slow = true;
  // The slow probe starts at 3 s and ends at 8 s, so the tick at 6 s falls while it is out. A
  // queued tick would show as a third probe once the slow one ends.
  clock.advance(Millis(3000));  // a slow probe starts
  EXPECT_EQ(probes, 2);
  EXPECT_TRUE(monitor().busy());
  clock.advance(Millis(3000));  // its tick is dropped, not queued
  EXPECT_EQ(probes, 2);
  clock.advance(Millis(2000));  // the slow one ends
  EXPECT_FALSE(monitor().busy());
  EXPECT_EQ(monitor().latest().value().ramTotalMb, 1002);

  slow = false;
  fail = true;
  const int seen = published;
  // The clock stands at 8 s, so 1 s more reaches the regular tick at 9 s: the slow probe has not
  // shifted the timer. The probe now throws, which must publish nothing, keep sample 1002 and
  // clear the busy state so that later ticks can run.
  clock.advance(Millis(1000));
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(published, seen);
  EXPECT_EQ(monitor().latest().value().ramTotalMb, 1002);
  EXPECT_FALSE(monitor().busy());
  EXPECT_NE(monitor().latest().value(), before);
}
