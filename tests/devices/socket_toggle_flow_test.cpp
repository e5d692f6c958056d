// A socket switch from flip to settle: the routes, the 3 s confirmation on the
// fake clock, the device's reports, failures and the screen going away.

#include "lan/lan_world.h"
#include "lan/unwritable_store.h"

#include "support/fake_lan_device.h"
#include "support/recording_presenter.h"

#include "core/services/devices/socket_toggle_flow.h"
#include "core/services/lan/device_control.h"
#include "core/services/lan/lan_device_client.h"
#include "core/services/lan/offline_queue.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The screen side: one strip "strip-1" with sockets "1" and "2".
struct FakeScreen {
  std::map<QString, bool> sockets{{"1", false}, {"2", true}};
  QStringList applied;
  int cloudSends = 0;
  bool cloudFails = false;
  bool cloudConnected = true;
  bool gateOpen = true;

  SocketToggleFlow::Ports ports() {
    SocketToggleFlow::Ports p;
    p.gate = [this]() -> QCoro::Task<bool> { return gate(gateOpen); };
    p.cloudConnected = [this] { return cloudConnected; };
    p.cloudSender = [this](const QString&, const QString&, bool) -> DeviceControl::CloudSender {
      return DeviceControl::mqttThenHub(
          [this]() -> QCoro::Task<bool> {
            ++cloudSends;
            return gate(!cloudFails);
          },
          {});
    };
    p.apply = [this](const QString& deviceId, const QString& socketId, bool status) {
      if (deviceId != "strip-1") return SocketReport::unknownDevice;
      auto it = sockets.find(socketId);
      if (it == sockets.end()) return SocketReport::unknownSocket;
      it->second = status;
      applied.append(socketId + (status ? " on" : " off"));
      return SocketReport::applied;
    };
    p.texts = [] {
      return SocketToggleTexts{"locked", "saved", "no confirmation", "failed", "not kept"};
    };
    return p;
  }
  static QCoro::Task<bool> gate(bool open) { co_return open; }
};

}  // namespace

class SocketToggleFlowTest : public LanWorld {
protected:
  void SetUp() override {
    LanWorld::SetUp();
    storeCredential("u1", lanTestKeyId, lanTestKey);
    HalvixOverlayPresenter::setInstance(&snacks);
    window = std::make_unique<QWidget>();
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    device = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    ASSERT_TRUE(device->listen());
    flow = std::make_unique<SocketToggleFlow>(screen.ports());
  }
  void TearDown() override {
    flow.reset();
    MessageService::setMessenger(nullptr);
    window.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    LanWorld::TearDown();
  }

  SocketToggleTarget target(const QString& socketId, bool alive, bool withLan = false) const {
    SocketToggleTarget t;
    t.deviceId = "strip-1";
    t.socketId = socketId;
    t.status = screen.sockets.at(socketId);
    t.deviceAlive = alive;
    if (withLan) t.localIp = QStringLiteral("127.0.0.1:%1").arg(device->port());
    return t;
  }
  // Runs one switch until the route has answered (the LAN device answers
  // at once); the confirmation timer is left to the test.
  void toggle(const SocketToggleTarget& t) { ASSERT_TRUE(runTask(flow->toggle(t), Millis(5000))); }

  QStringList texts() const { return snacks.texts(); }
  void emptyQueue() {
    (void)runTask(OfflineQueue::instance().flush([](QueuedToggle) -> QCoro::Task<bool> { co_return true; }));
  }
  QList<QueuedToggle> queued() { return runTask(OfflineQueue::instance().items()).value_or(QList<QueuedToggle>{}); }

  RecordingPresenter snacks;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<FakeLanDevice> device;
  FakeScreen screen;
  std::unique_ptr<SocketToggleFlow> flow;
};

TEST_F(SocketToggleFlowTest, EachRouteSettlesTheSocketItsOwnWay) {
  struct Case {
    const char* what;
    bool cloudConnected;
    bool cloudFails;
    bool alive;
    bool withLan;
    bool pendingAfterRoute;  // waits for the device's report
    QStringList applied;
    QStringList texts;
    int queuedCount;
  };
  const std::vector<Case> cases = {
      {"cloud: waits for the device", true, false, true, false, true, {}, {}, 0},
      {"not alive with a LAN address: set at once", true, false, false, true, false, {"1 on"}, {}, 0},
      {"no route open: queued and set at once", false, false, false, false, false, {"1 on"}, {"saved"}, 1},
      {"alive, cloud up, nothing published: failed, old state", true, true, true, false, false, {}, {"failed"}, 0},
      {"not alive, nothing published: queued", true, true, false, false, false, {"1 on"}, {"saved"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen = FakeScreen{};
    screen.cloudConnected = c.cloudConnected;
    screen.cloudFails = c.cloudFails;
    flow = std::make_unique<SocketToggleFlow>(screen.ports());
    snacks.shown.clear();
    crashes->events.clear();
    emptyQueue();

    toggle(target("1", c.alive, c.withLan));
    EXPECT_EQ(flow->isPending("strip-1", "1"), c.pendingAfterRoute);
    EXPECT_EQ(screen.applied, c.applied);
    EXPECT_EQ(texts(), c.texts);
    EXPECT_EQ(queued().size(), c.queuedCount);
    EXPECT_EQ(crashes->at("device.toggleSocket").size(), c.texts == QStringList{"failed"} ? 1 : 0);
    if (c.withLan) {
      ASSERT_EQ(device->requests().size(), 1);
      EXPECT_TRUE(device->requests().first().signatureOk);
    }
    clock.advance(SocketToggleFlow::confirmTimeout);
  }
}

TEST_F(SocketToggleFlowTest, ACommandTheStoreCannotKeepIsNotSavedAndTheSocketStaysAsItWas) {
  ASSERT_TRUE(UnwritableStore::install(dir.path()));
  screen.cloudConnected = false;
  toggle(target("1", false));
  EXPECT_EQ(texts(), QStringList{"not kept"});
  EXPECT_TRUE(screen.applied.isEmpty());
  EXPECT_FALSE(flow->isPending("strip-1", "1"));
  EXPECT_TRUE(queued().isEmpty());
}

TEST_F(SocketToggleFlowTest, TheDevicesReportWinsAndSilenceEndsTheWaitAfterThreeSeconds) {
  toggle(target("1", true));
  EXPECT_TRUE(flow->isPending("strip-1", "1"));
  EXPECT_TRUE(flow->countsAsOn("strip-1", "1", false));  // counted as asked while waiting

  // A report for a device the screen does not hold leaves the wait running;
  // letter case counts.
  flow->confirm("STRIP-1", "1", true);
  EXPECT_TRUE(flow->isPending("strip-1", "1"));
  // The device says off although on was asked: off it is.
  flow->confirm("strip-1", "1", false);
  EXPECT_FALSE(flow->isPending("strip-1", "1"));
  EXPECT_EQ(screen.applied, QStringList{"1 off"});
  clock.advance(SocketToggleFlow::confirmTimeout);
  EXPECT_TRUE(texts().isEmpty());

  // An unknown socket of a known device still ends that socket's wait.
  toggle(target("2", true));
  flow->confirm("strip-1", "9", true);
  EXPECT_TRUE(flow->isPending("strip-1", "2"));
  toggle(target("1", true));
  SocketToggleTarget ghost = target("1", true);
  ghost.socketId = "9";
  toggle(ghost);
  flow->confirm("strip-1", "9", true);
  EXPECT_FALSE(flow->isPending("strip-1", "9"));

  clock.advance(Millis(2999));
  EXPECT_EQ(flow->pendingCount(), 2);
  clock.advance(Millis(1));
  EXPECT_EQ(flow->pendingCount(), 0);
  EXPECT_EQ(texts(), (QStringList{"no confirmation", "no confirmation"}));
  EXPECT_EQ(screen.applied, QStringList{"1 off"});  // the old states stay
  EXPECT_EQ(screen.cloudSends, 4);
}

TEST_F(SocketToggleFlowTest, AClosedGateSendsNothing) {
  screen.gateOpen = false;
  toggle(target("1", true));
  EXPECT_EQ(flow->pendingCount(), 0);
  EXPECT_EQ(screen.cloudSends, 0);
  EXPECT_EQ(texts(), QStringList{"locked"});
}

TEST_F(SocketToggleFlowTest, ASecondSwitchOfTheSameSocketRestartsItsWait) {
  toggle(target("1", true));
  clock.advance(Millis(2000));
  toggle(target("1", true));
  clock.advance(Millis(2000));
  EXPECT_TRUE(flow->isPending("strip-1", "1"));
  EXPECT_TRUE(texts().isEmpty());
  clock.advance(Millis(1000));
  EXPECT_EQ(texts(), QStringList{"no confirmation"});
}

TEST_F(SocketToggleFlowTest, AClearedOrDestroyedFlowSettlesNothingLater) {
  device->setAnswer(FakeLanDevice::Answer::silence);
  auto running = startVoid(flow->toggle(target("1", false, true)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !device->requests().isEmpty(); }, 3000));
  EXPECT_TRUE(flow->isPending("strip-1", "1"));
  flow->clear();  // the account changed while the device was asked
  EXPECT_EQ(flow->pendingCount(), 0);
  clock.advance(LanDeviceClient::socketTimeout);
  ASSERT_TRUE(QTest::qWaitFor([&] { return running.done(); }, 5000));
  EXPECT_TRUE(screen.applied.isEmpty());
  EXPECT_TRUE(texts().isEmpty());

  toggle(target("1", true));
  flow.reset();
  clock.advance(SocketToggleFlow::confirmTimeout);
  EXPECT_TRUE(texts().isEmpty());
}
