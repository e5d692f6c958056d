// The discovery page offscreen: this build's answer without Bluetooth, a
// rescan that waits for the pass, and the health button.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "features/provisioning/presentation/controller/discover_devices_controller.h"
#include "features/provisioning/presentation/screens/discover_devices_screen.h"
#include "l10n/keys/ext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <utility>

namespace {

// A facility whose one pass runs until the test ends it.
class EndlessScanner final : public BleScanner {
public:
  // The yes is needed to get the page as far as scan(), where the pass then hangs.
  QCoro::Task<bool> isSupported() override { co_return true; }
  // Both arguments are ignored: no device is reported and no time limit kept, so the pass goes on
  // until endPass().
  QCoro::Task<> scan(ResultSink, Millis) override {
    // The copy lives in the coroutine, so the wait does not depend on the scanner's member. Copies
    // share one completion, which is how endPass() reaches this one.
    const Completer<bool> ended = m_ended;
    (void)co_await ended.future();
  }
  void endPass() { m_ended.complete(true); }

private:
  Completer<bool> m_ended;
};

class DiscoveryScreenTest : public DeviceGroupsScreenWorld {};

}  // namespace

TEST_F(DiscoveryScreenTest, WithoutBluetoothThePageSaysSoAndRescanComesBack) {
  QStringList pushed;
  // Without a scanner of the test's own, the page uses the one this build has. The callback
  // records the routes instead of opening them.
  auto* screen = host(new DiscoverDevicesScreen(nullptr, [&](QString route) { pushed << route; }), QSize(800, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "discover-error") != nullptr; }));
  // Rescan is enabled only once the pass is over, so the checks below have to wait for that too.
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->isScanning(); }));
  settle();
  EXPECT_EQ(texts(screen, "discover-error"), QStringList{"Turn on Bluetooth to find nearby devices."});
  EXPECT_EQ(texts(screen, "discover-empty"),
            QStringList{"No devices found.\nMake sure a new device is powered on nearby."});
  EXPECT_TRUE(child<QWidget>(screen, "discover-rescan")->isEnabled());
  EXPECT_FALSE(child<HalvixSwitch>(screen, "discover-auto-fix")->value());
  // The answer is told in the language shown, also when it changes afterwards.
  EXPECT_EQ(textsInArabic(screen, "discover-error"),
            QStringList{lookupAppLocalizations(AppLocale("ar"))->text(tx::extProvBtOff)});
  threeShots("discovery", screen);

  child<HalvixIconButton>(screen, "discover-health")->accessibleActivate();
  EXPECT_EQ(pushed, QStringList{"/dashboard/diagnostics"});
}

TEST_F(DiscoveryScreenTest, RescanIsDisabledWhileAPassRuns) {
  auto scanner = std::make_unique<EndlessScanner>();
  // Taken before the move, because the page owns the scanner afterwards. It may be used only while
  // the page lives.
  EndlessScanner* pass = scanner.get();
  auto* screen = host(new DiscoverDevicesScreen(std::move(scanner)), QSize(800, 600));
  // Nothing here calls scan(); the page starts its first pass by itself.
  ASSERT_TRUE(waitFor([&] { return screen->controller()->isScanning(); }));
  settle();
  EXPECT_FALSE(child<QWidget>(screen, "discover-rescan")->isEnabled());
  // While a pass runs, the empty list must not yet claim that no devices were found.
  EXPECT_EQ(texts(screen, "discover-empty"), QStringList{"Scanning for nearby devices…"});

  pass->endPass();
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->isScanning(); }));
  settle();
  EXPECT_TRUE(child<QWidget>(screen, "discover-rescan")->isEnabled());
}
