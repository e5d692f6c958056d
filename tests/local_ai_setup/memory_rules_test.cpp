// The memory guard's decisions and its refusal text, the meminfo and
// PowerShell readings (whole, partial, garbled, missing), the RAM probe's
// rounding, the measured figures and the watchdog tripping once.

#include "memory_test_support.h"

#include "support/test_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/runtime_ram_store.h"
#include "features/local_ai/services/memory_watchdog.h"

#include <QFile>

// The tests live beside the code they try, so its names win over the older
// catalogue types of the same names.
namespace localai {

// Checks how free and total memory figures become a yes or no before a model loads, and a callback
// while one runs. The first tests call functions directly with tables of figures and raw command
// or file output. The later ones install a scripted memory source, from which both the RAM probe
// and the watchdog take their readings. The watchdog test moves the fixture's clock by hand, so a
// tick comes when the test advances it.
class LocalAiMemoryTest : public TestWorld {};

TEST_F(LocalAiMemoryTest, TheGuardDecides) {
  const struct {
    const char* name;
    qint64 freeMb, estimate;
    bool swapless;
    std::optional<qint64> total;
    // The first flag lets the model load; the second says the device's total memory is what
    // refused it. Refused by free memory alone, both are false. The total rows leave a reserve
    // that grows with the device within bounds: 2000 - 1488 = 512, 16384 - 13926 = 2458 and 32768
    // - 29696 = 3072. Without swap the free figure must cover the estimate plus 2048 MB, so 1000
    // needed asks for 3048.
    MemoryGuardDecision expected;
  } cases[] = {
      {"255 MB free", 255, 100, false, std::nullopt, {false, false}},
      {"256 MB free, total unknown", 256, 100000, false, std::nullopt, {true, false}},
      {"16384 total allows 13926", 300, 13926, false, 16384, {true, false}},
      {"16384 total refuses 13927", 20000, 13927, false, 16384, {false, true}},
      {"2000 total allows 1488", 300, 1488, false, 2000, {true, false}},
      {"2000 total refuses 1489", 300, 1489, false, 2000, {false, true}},
      {"32768 total keeps 3072", 300, 29697, false, 32768, {false, true}},
      {"an estimate of 0 skips the total rule", 300, 0, false, 1000, {true, false}},
      {"swapless, 3000 free, 1000 needed", 3000, 1000, true, 16384, {false, false}},
      {"swapless, 3048 free, 1000 needed", 3048, 1000, true, 16384, {true, false}},
      {"swapless, 2047 free", 2047, 0, true, std::nullopt, {false, false}},
      {"swapless, 511 free", 511, 0, true, std::nullopt, {false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MemoryWatchdog::decideMemory(c.freeMb, c.estimate, c.swapless, c.total), c.expected) << c.name;
  // The table passes the swap flag by hand; here the watchdog finds it out itself. The 256 MB
  // threshold is the edge between the table's first two rows.
  EXPECT_FALSE(runTask(MemoryWatchdog::isSwapless()).value());
  EXPECT_EQ(runTask(MemoryWatchdog::criticalThresholdMbAsync()).value(), 256);
}

TEST_F(LocalAiMemoryTest, TheRefusalText) {
  EXPECT_EQ(MemoryTooLowException(300, 2048, 16384, false).text(),
            "Not enough free memory to start loading this model safely. Close some apps (browser tabs, other AI runs, "
            "video) and tap Use again. Free now: 300 MB, this model needs about ~2048 MB.");
  // The last argument picks the wording: true blames the total and prints it, while the message
  // above leaves the total out although it was given.
  EXPECT_EQ(MemoryTooLowException(9000, 14000, 16384, true).text(),
            "This model is too large for this device's total memory (16384 MB). Pick a smaller model, or run it on a "
            "computer / hub with more RAM. Free now: 9000 MB, this model needs about ~14000 MB.");
  // An estimate of 0 means the need is unknown, so the sentence ends after the free figure.
  const MemoryTooLowException floor(200, 0, std::nullopt, false);
  EXPECT_TRUE(floor.text().endsWith("tap Use again. Free now: 200 MB."));
  EXPECT_FALSE(floor.text().contains("needs about"));
  EXPECT_EQ(QString::fromUtf8(floor.what()), floor.text());
}

TEST_F(LocalAiMemoryTest, MeminfoAndPowerShellReadings) {
  const struct {
    const char* name;
    QByteArray meminfo;
    // The figures are in kB and are multiplied by 1024. Meminfo is all or nothing: one missing,
    // garbled or zero figure empties the whole reading, even where the other is good.
    DeviceRamBytes expected;
  } meminfo[] = {
      {"whole", "MemTotal:       16384000 kB\nMemFree:  100 kB\nMemAvailable:    8192000 kB\n",
       {16384000LL * 1024, 8192000LL * 1024}},
      {"one figure", "MemTotal:       16384000 kB\nMemFree:  100 kB\n", {}},
      {"garbled", "MemTotal:  lots kB\nMemAvailable: 10 kB\n", {}},
      {"zero", "MemTotal: 0 kB\nMemAvailable: 10 kB\n", {}},
      {"a longer name is not the figure", "MemTotalX: 5 kB\nMemAvailable: 10 kB\n", {}},
      {"empty", "", {}},
  };
  for (const auto& c : meminfo) EXPECT_EQ(MeminfoMemorySource::parse(c.meminfo), c.expected) << c.name;

  const QString path = dir.filePath("meminfo");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(meminfo[0].meminfo);
  // Closing flushes the buffered bytes, so the source opened on the same path next sees the whole
  // text.
  file.close();
  EXPECT_EQ(MeminfoMemorySource(path).readNow(), meminfo[0].expected);
  EXPECT_EQ(MeminfoMemorySource(dir.filePath("absent")).readNow(), DeviceRamBytes{});
  EXPECT_TRUE(MeminfoMemorySource().readNow().total) << "this computer's own /proc/meminfo";

  const struct {
    QByteArray output;
    // Unlike meminfo, a bad total here keeps a good free figure: "0 123" still gives 123 * 1024 =
    // 125952 bytes. A lone number gives nothing.
    DeviceRamBytes expected;
  } powershell[] = {
      {" 16777216  8388608\r\n", {16777216LL * 1024, 8388608LL * 1024}},
      {"123", {}},
      {"0 123", {std::nullopt, 125952}},
      {"x 5", {std::nullopt, 5120}},
      {"", {}},
  };
  for (const auto& c : powershell)
    EXPECT_EQ(PowerShellMemorySource::parse(c.output), c.expected) << c.output.toStdString();
}

TEST_F(LocalAiMemoryTest, TheProbeRoundsWhileTheWatchdogTruncates) {
  // The total lies half a MiB over 16384 and the free figure one byte under 1536, so rounding
  // gives 16385 and 1536 where truncating gives 16384 and 1535. The single reading repeats for
  // each call.
  ScriptedMemorySource::install({{16 * 1024 * kMiB + kMiB / 2, 1536 * kMiB - 1}});
  EXPECT_EQ(runTask(probeDeviceRamMb()).value(), (DeviceRamMb{16 * 1024 + 1, 1536}));
  EXPECT_EQ(runTask(MemoryWatchdog::totalPhysicalMemoryMb()).value(), 16 * 1024);
  EXPECT_EQ(runTask(MemoryWatchdog::readAvailableMb()).value(), 1535);
  // A total of zero is reported as unknown, not as 0 MB.
  ScriptedMemorySource::install({{0, std::nullopt}});
  EXPECT_EQ(runTask(probeDeviceRamMb()).value(), DeviceRamMb{});
  EXPECT_EQ(runTask(MemoryWatchdog::readAvailableMb()).value(), std::nullopt);
}

TEST_F(LocalAiMemoryTest, TheWatchdogTripsOncePerStart) {
  auto script = ScriptedMemorySource::install({{8192 * kMiB, 600 * kMiB}, {8192 * kMiB, std::nullopt},
                                               {8192 * kMiB, 200 * kMiB}, {8192 * kMiB, 100 * kMiB}});
  MemoryWatchdog watchdog;
  int trips = 0;
  watchdog.start([&] { ++trips; }, 256);
  clock.advance(Millis(499));
  EXPECT_EQ(script->calls, 0);
  for (int tick = 0; tick < 6; ++tick) clock.advance(MemoryWatchdog::tickInterval);
  EXPECT_EQ(trips, 1) << "600 MB, unknown, then 200 MB trips; 100 MB later does not again";
  EXPECT_TRUE(watchdog.hasTripped());
  EXPECT_TRUE(watchdog.isRunning());

  // Started again without a stop in between. The script has only 100 MB left to give, so one tick
  // is enough to trip.
  watchdog.start([&] { ++trips; }, 256);
  clock.advance(MemoryWatchdog::tickInterval);
  EXPECT_EQ(trips, 2) << "a new start trips again";
  // The second stop finds nothing running and must do no harm.
  watchdog.stop();
  watchdog.stop();
  const int calls = script->calls;
  clock.advance(Millis(5000));
  EXPECT_EQ(script->calls, calls) << "stopped";
}

// An id without a stored figure is left out of the map, so "b" is absent and not 0.
TEST_F(LocalAiMemoryTest, MeasuredFiguresOfTheIdsThatHaveOne) {
  Preferences::instance().setInt("localai_runtime_ram_mb_a", 1200);
  Preferences::instance().setInt("localai_runtime_ram_mb_c", 300);
  const QMap<QString, qint64> figures = runTask(RuntimeRamStore::readAll({"a", "b", "c"})).value();
  EXPECT_EQ(figures, (QMap<QString, qint64>{{"a", 1200}, {"c", 300}}));
}

}  // namespace localai
