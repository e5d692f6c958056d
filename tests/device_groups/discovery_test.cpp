// The discovery page: one scan pass at a time, the Bluetooth-off answer of
// this build's null facility, and the auto-fix preference that outlives the
// page.

#include "support/test_world.h"

#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "features/provisioning/presentation/controller/discover_devices_controller.h"
#include "features/provisioning/services/auto_fix_settings.h"
#include "features/provisioning/services/ble_provisioning_service.h"
#include "platform/ble_scanner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// A facility whose pass runs until the test ends it.
struct HeldScan {
  bool supported = true;
  // Makes isSupported() throw instead of answering.
  bool failAsk = false;
  // Completing it with true ends the pass normally, with false makes scan() throw "radio busy". It
  // serves one pass, so the next one needs a new completer.
  Completer<bool> end;
  // Kept from the running pass, so that the test can report devices in the middle of it.
  BleScanner::ResultSink sink;
  int passes = 0;
  Millis bound{0};
};

class HeldScanner final : public BleScanner {
public:
  // The page takes over the scanner itself; the shared state is what the test still holds to steer
  // the pass.
  explicit HeldScanner(std::shared_ptr<HeldScan> s) : m_s(std::move(s)) {}
  QCoro::Task<bool> isSupported() override {
    const auto s = m_s;
    if (s->failAsk) throw std::runtime_error("adapter gone");
    co_return s->supported;
  }
  QCoro::Task<> scan(ResultSink sink, Millis bound) override {
    // The coroutine keeps its own share of the state, which therefore outlives the scanner if that
    // goes while the pass is waiting.
    const auto s = m_s;
    ++s->passes;
    s->sink = std::move(sink);
    s->bound = bound;
    const bool ok = co_await s->end.future();
    if (!ok) throw std::runtime_error("radio busy");
  }

private:
  std::shared_ptr<HeldScan> m_s;
};

class DiscoveryTest : public TestWorld {};

}  // namespace

TEST_F(DiscoveryTest, TheNullFacilityEndsThePassWithBluetoothOffAndNoDevices) {
  DiscoverDevicesController page;
  const Started<bool> started = startVoid(page.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.done(); }, 5000));
  EXPECT_EQ(page.errorText(), "Turn on Bluetooth to find nearby devices.");
  EXPECT_TRUE(page.devices().isEmpty());
  EXPECT_FALSE(page.isScanning());
  EXPECT_TRUE(page.canRescan());
}

TEST_F(DiscoveryTest, RescanWaitsForThePassAndEachPassSaysHowItEnded) {
  auto held = std::make_shared<HeldScan>();
  DiscoverDevicesController page(std::make_unique<HeldScanner>(held));
  // The pass is still waiting when this returns, so the page can be examined in mid-scan.
  Started<bool> pass = startVoid(page.scan());
  ASSERT_TRUE(page.isScanning());
  EXPECT_FALSE(page.canRescan());
  EXPECT_EQ(held->bound, BleProvisioningService::scanBound) << "the pass is bounded";
  // This call has to come back although the first pass is still held; it neither queues nor waits.
  taskResult(page.scan());
  EXPECT_EQ(held->passes, 1) << "no second pass while one runs";

  held->sink({{"k2", "Strip", -50}, {"k1", "Blind", -70}, {"", "no key", 0}});
  held->sink({{"k2", "Strip", -40}});
  held->end.complete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pass.done(); }, 5000));
  // One entry is left for each key: the second report moves k2 from -50 to -40, and the device
  // with the empty key is dropped. k1 comes first although k2 was reported before it.
  EXPECT_EQ(page.devices(), (QList<DiscoveredDevice>{{"k1", "Blind", -70}, {"k2", "Strip", -40}}));
  EXPECT_FALSE(page.errorText());
  EXPECT_TRUE(page.canRescan());

  // The old completer is already completed and would end the new pass at once. The new one must be
  // in place before scan() asks for its future.
  held->end = Completer<bool>();
  pass = startVoid(page.scan());
  held->end.complete(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pass.done(); }, 5000));
  EXPECT_EQ(page.errorText(), "Scan failed: radio busy");
  EXPECT_TRUE(page.canRescan());

  // The exception must not leave scan(): the page turns it into the same answer as an adapter that
  // says no.
  held->failAsk = true;
  taskResult(page.scan());
  EXPECT_EQ(page.errorText(), "Turn on Bluetooth to find nearby devices.") << "a question that fails is a no";
}

TEST_F(DiscoveryTest, TheAutoFixSwitchStartsOffAndOutlivesThePage) {
  {
    // The page has a scope of its own, so it is gone before the restart and the second page cannot
    // take the value from it.
    DiscoverDevicesController page;
    taskResult(page.start());
    EXPECT_FALSE(page.autoFixEnabled());
    page.setAutoFix(true);
    EXPECT_TRUE(page.autoFixEnabled());
  }
  restartApp();
  {
    DiscoverDevicesController page;
    taskResult(page.start());
    EXPECT_TRUE(page.autoFixEnabled()) << "read back from the preferences file";
    EXPECT_EQ(Preferences::instance().getBool(AutoFixSettings::prefsKey), true);
  }

  // A store that cannot be written leaves the switch where it was.
  QFile blocker(dir.filePath(QStringLiteral("blocker")));
  // Only an empty plain file is wanted here, to stand where a directory would have to be.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The path leads through a plain file as if it were a directory, so the database cannot be
  // created there.
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("blocker/prefs.db"))));
  DiscoverDevicesController page;
  taskResult(page.start());
  // This store has nothing saved, so the switch is off again although the earlier store holds
  // true.
  EXPECT_FALSE(page.autoFixEnabled());
  page.setAutoFix(true);
  // The switch follows the stored value: when the write fails, it does not move.
  EXPECT_FALSE(page.autoFixEnabled());
}
