// The Wi-Fi name from NetworkManager on a private session bus, run by its own
// CTest entry on a private bus.

#include "add_device/fake_network_manager.h"
#include "support/private_bus.h"
#include "support/test_world.h"

#include "platform/network_info.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QList>

#include <optional>

namespace {

// Asks NetworkManagerInfo for the Wi-Fi name while a fake NetworkManager on the session bus lists
// devices, answers nothing or is absent. askOnce builds a new client for each question, starts the
// coroutine and moves the fixture's clock until it ends. The fake has to be filled and published
// before the question is asked.
class NetworkInfoTest : public TestWorld {
protected:
  void SetUp() override {
    if (!PrivateBus::isSession()) GTEST_SKIP() << "needs the private session bus (with_private_bus.sh)";
    TestWorld::SetUp();
  }
  std::optional<QString> askOnce() {
    NetworkManagerInfo info(QDBusConnection::sessionBus());
    // The outer optional tells whether the coroutine has ended, the inner one whether it found a
    // name. Both are needed because "no name" is a valid answer.
    auto pending = std::make_shared<std::optional<std::optional<QString>>>();
    auto run = [](NetworkManagerInfo* i, std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
      *out = co_await i->wifiName();
    };
    auto task = run(&info, pending);
    EXPECT_TRUE(driveUntil(clock, [&] { return pending->has_value(); }));
    return pending->value_or(std::nullopt);
  }
};

}  // namespace

TEST_F(NetworkInfoTest, TheActiveWifiNameComesRaw) {
  struct Case {
    QList<std::optional<QByteArray>> devices;  // none: wired; an empty array: Wi-Fi on no network
    std::optional<QString> name;
  };
  const QByteArray spaced = "  Home Net \"5G\"";
  const QByteArray foreign = QStringLiteral("Café ☕ Wi‑Fi").toUtf8();
  const QList<Case> cases = {
      {{spaced}, QString::fromUtf8(spaced)},
      {{std::nullopt, foreign}, QString::fromUtf8(foreign)},
      {{QByteArray(), QByteArray("HALVIX-1234")}, QStringLiteral("HALVIX-1234")},
      {{std::nullopt}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new fake for each row: its destructor gives up the service name and object paths before
    // the next row registers them again.
    FakeNetworkManager nm;
    for (const std::optional<QByteArray>& d : c.devices) {
      if (!d) nm.addWired();
      else nm.addWifi(d->isEmpty() ? nullptr : &*d);
    }
    ASSERT_TRUE(nm.publish());
    EXPECT_EQ(askOnce(), c.name) << c.devices.size();
  }
}

TEST_F(NetworkInfoTest, NoServiceOrALateOneGivesNoName) {
  EXPECT_EQ(askOnce(), std::nullopt) << "nobody serves NetworkManager";

  FakeNetworkManager nm;
  const QByteArray name = "Home";
  nm.addWifi(&name);
  nm.silent = true;
  ASSERT_TRUE(nm.publish());
  // Measured on the fake clock, so the bounds of 500 and 1500 ms check the client's own time limit
  // and not the speed of the machine.
  const qint64 before = clock.monotonicMs();
  EXPECT_EQ(askOnce(), std::nullopt);
  EXPECT_GE(clock.monotonicMs() - before, 500);
  EXPECT_LT(clock.monotonicMs() - before, 1500) << "the wait ends on the app clock";
}
