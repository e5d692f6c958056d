// Routing of socket commands: cloud, LAN (a fake device on loopback) and the
// offline queue, on the real connectivity mode.

#include "lan_world.h"

#include "support/fake_lan_device.h"
#include "support/mqtt_broker.h"

#include "core/services/lan/device_control.h"
#include "core/services/lan/lan_device_client.h"
#include "core/services/lan/offline_queue.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/mqtt/mqtt_routing.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Follows one socket toggle through DeviceControl and checks where it ends up: the cloud sender, a
// LAN request or the offline queue. A counting cloud sender and two loopback devices record each
// attempt, so a test can check the chosen route and also which paths were left alone. The helper
// route() starts the command and moves the fake clock only if a device stays silent. A separate
// table covers the sender that publishes over MQTT and falls back to the hub. The last fixture
// adds a real broker and follows a queued command through a disconnect and a reconnect.
struct CloudFake {
  int calls = 0;
  bool fails = false;
  DeviceControl::CloudSender sender() {
    // The lambda only calls a static coroutine and passes the fake as a parameter. Parameters are
    // kept in the coroutine frame, while the captures of a coroutine lambda live in the closure
    // and would dangle if it were destroyed before the task ended. The fake itself must still
    // outlive the task.
    return [this]() -> QCoro::Task<> { return send(this); };
  }
  static QCoro::Task<> send(CloudFake* self) {
    // Counted before the throw, so a failed attempt counts too: the row "not alive, LAN silent,
    // cloud fails" expects one cloud call and a queued command.
    ++self->calls;
    if (self->fails) throw std::runtime_error("not published");
    co_return;
  }
};

}  // namespace

class DeviceControlTest : public LanWorld {
protected:
  void SetUp() override {
    LanWorld::SetUp();
    // The stored credential and both devices share one key id and key, which is why the tests can
    // expect signatureOk on the requests the devices receive.
    storeCredential("u1", lanTestKeyId, lanTestKey);
    device = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    hub = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    ASSERT_TRUE(device->listen());
    ASSERT_TRUE(hub->listen());
  }
  // Both fakes share the loopback host, so only the port tells the device from the hub.
  QString address(FakeLanDevice& d) const { return QStringLiteral("127.0.0.1:%1").arg(d.port()); }

  // Runs one command; a silent device is given its 2 s on the fake clock.
  ToggleOutcome route(bool cloudConnected, bool alive, std::optional<QString> hubIp, std::optional<QString> deviceIp) {
    auto task = start(DeviceControl::instance().toggleSocket(cloudConnected, cloud.sender(), true, alive, "strip-1",
                                                             hubIp, deviceIp, "3"));
    // The clock may move only once a request is out or the task is done. Moved earlier, it could
    // jump before the request's timeout had started, and the task would then wait for time that
    // never passes.
    auto asked = [&] { return !device->requests().isEmpty() || !hub->requests().isEmpty(); };
    (void)QTest::qWaitFor([&] { return task.done() || asked(); }, 3000);
    // A device that answers does so at once; only a silent one needs the clock.
    if (!task.done() && !QTest::qWaitFor([&] { return task.done(); }, 300))
      clock.advance(LanDeviceClient::socketTimeout);
    // Fatal gtest assertions need a function that returns void, so this one is an EXPECT. If the
    // task never ends, a default outcome is returned instead of reading the value of an unfinished
    // task.
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.done(); }, 5000));
    return task.done() ? task.value() : ToggleOutcome{};
  }
  // A read that yields no value is treated as an empty list.
  QList<QueuedToggle> queued() { return runTask(OfflineQueue::instance().items()).value_or(QList<QueuedToggle>{}); }

  CloudFake cloud;
  std::unique_ptr<FakeLanDevice> device;
  std::unique_ptr<FakeLanDevice> hub;
};

// Each row fixes the mode, the cloud link, the alive flag and the device's behaviour, then checks
// the route and the exact number of attempts per path; a zero proves that a path was skipped. Row
// three, for example: the strip is not alive, so the LAN is asked once, stays silent until the
// clock passes the timeout, and then the cloud is called once.
TEST_F(DeviceControlTest, TakesTheFirstOpenPathInOrder) {
  const QString unused = QStringLiteral("192.0.2.1");  // public: never tried
  struct Case {
    const char* what;
    ConnMode mode;
    bool cloudConnected;
    bool alive;
    FakeLanDevice::Answer deviceAnswer;
    bool cloudFails;
    // Swaps the device's loopback address for the public one. The device then sees no request and
    // the hub sees one.
    bool publicDeviceAddress;
    ToggleRoute route;
    int cloudCalls;
    int deviceRequests;
    int hubRequests;
  };
  using A = FakeLanDevice::Answer;
  const std::vector<Case> cases = {
      {"online, connected and alive: cloud, LAN untried", ConnMode::online, true, true, A::reply, false, false,
       ToggleRoute::cloud, 1, 0, 0},
      {"not alive: LAN first", ConnMode::online, true, false, A::reply, false, false, ToggleRoute::lan, 0, 1, 0},
      {"not alive, LAN silent: cloud after 2 s", ConnMode::online, true, false, A::silence, false, false,
       ToggleRoute::cloud, 1, 1, 0},
      {"not alive, LAN silent, cloud fails: queued", ConnMode::online, true, false, A::silence, true, false,
       ToggleRoute::queued, 1, 1, 0},
      {"local-only, device answers: LAN", ConnMode::localOnly, true, true, A::reply, false, false, ToggleRoute::lan, 0,
       1, 0},
      {"local-only, device silent: queued, cloud untried", ConnMode::localOnly, true, true, A::silence, false, false,
       ToggleRoute::queued, 0, 1, 0},
      {"silent device: its hub is not tried", ConnMode::offline, false, true, A::silence, false, false,
       ToggleRoute::queued, 0, 1, 0},
      {"public device address: through the hub", ConnMode::offline, false, true, A::reply, false, true,
       ToggleRoute::lan, 0, 0, 1},
      {"online but no cloud link: LAN", ConnMode::online, false, true, A::reply, false, false, ToggleRoute::lan, 0, 1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New fakes for each row start with empty request lists, so the counts below belong to this
    // row alone.
    device = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    ASSERT_TRUE(device->listen());
    hub = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    ASSERT_TRUE(hub->listen());
    // Only the device's answer is set. The row that goes through the hub relies on the hub's
    // default answer being taken as a success.
    device->setAnswer(c.deviceAnswer, 204);
    // Assigning into the member resets the counter and keeps its address, which is what the
    // senders capture.
    cloud = CloudFake{0, c.cloudFails};
    ConnectivityController::instance().setValue(c.mode);
    const auto outcome = route(c.cloudConnected, c.alive, address(*hub), c.publicDeviceAddress ? unused : address(*device));
    EXPECT_EQ(outcome.route, c.route);
    EXPECT_EQ(cloud.calls, c.cloudCalls);
    EXPECT_EQ(device->requests().size(), c.deviceRequests);
    EXPECT_EQ(hub->requests().size(), c.hubRequests);
    for (const auto& r : device->requests() + hub->requests()) EXPECT_TRUE(r.signatureOk);
  }
}

// A refusal is an answer, so no timeout is involved. Local-only mode rules out the cloud, which
// leaves the queue after a single request.
TEST_F(DeviceControlTest, ADeviceThatRefusesIsTriedOnceThenQueued) {
  device->setAnswer(FakeLanDevice::Answer::reply, 401);
  ConnectivityController::instance().setValue(ConnMode::localOnly);
  EXPECT_EQ(route(false, true, std::nullopt, address(*device)).route, ToggleRoute::queued);
  EXPECT_EQ(device->requests().size(), 1);
  const auto items = queued();
  ASSERT_EQ(items.size(), 1);
  // The queued item holds the device, the socket, the wanted state and the time of the command.
  // The time can be compared for equality because a device that answers at once leaves the fake
  // clock where it was.
  EXPECT_EQ(items[0], (QueuedToggle{"strip-1", "3", true, LanAuth::nowSeconds()}));
}

TEST_F(DeviceControlTest, OfflineWithoutAnAddressQueuesAtOnce) {
  ConnectivityController::instance().setValue(ConnMode::offline);
  // Started directly and not through route(), because route() would advance the clock. Here a task
  // that waited for a timeout would never finish and the wait below would fail. The hub address is
  // empty and the device address absent, and both count as no address.
  auto task = start(DeviceControl::instance().toggleSocket(false, cloud.sender(), false, true, "strip-1", "",
                                                           std::nullopt, "3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return task.done(); }, 3000)) << "waited for something";
  EXPECT_EQ(task.value().route, ToggleRoute::queued);
  EXPECT_EQ(cloud.calls, 0);
}

// With the cloud connected and the device alive, the sender's exception goes to the caller. The
// command is neither sent over the LAN, although a usable address is given, nor queued. In the
// table above the same failure ends in the queue, because there the device was not alive and the
// LAN had already been tried.
TEST_F(DeviceControlTest, ACloudFailureOfAReadyCloudReachesTheCaller) {
  cloud.fails = true;
  EXPECT_THROW(runTask(DeviceControl::instance().toggleSocket(true, cloud.sender(), true, true, "strip-1",
                                                              std::nullopt, address(*device), "3")),
               std::runtime_error);
  EXPECT_TRUE(device->requests().isEmpty());
  EXPECT_TRUE(queued().isEmpty());
}

TEST_F(DeviceControlTest, ADisconnectedMqttClientHandsTheCommandToTheHub) {
  // A precondition: with a live connection the publish could succeed and the hub would never be
  // called.
  ASSERT_FALSE(MqttService::instance().isConnected());
  int hubCalls = 0;
  const auto sender = DeviceControl::mqttThenHub(
      [] { return MqttService::instance().changeSocketStatus("strip-1", "3", true); },
      [&hubCalls]() -> QCoro::Task<> {
        ++hubCalls;
        // The counter is touched before the inner coroutine starts. That coroutine captures
        // nothing, so it does not depend on the lambda still being there.
        return []() -> QCoro::Task<> { co_return; }();
      });
  ConnectivityController::instance().setValue(ConnMode::online);
  const auto outcome =
      runTask(DeviceControl::instance().toggleSocket(true, sender, true, true, "strip-1", std::nullopt, std::nullopt, "3"));
  // The hub counts as part of the cloud route: toggleSocket is handed a single sender and sees
  // only that it succeeded.
  EXPECT_EQ(outcome->route, ToggleRoute::cloud);
  EXPECT_EQ(hubCalls, 1);
}

// The combined sender is tested on its own, without toggleSocket. The hub is called once if the
// publish returns false or throws, and not at all after an acknowledged publish. An error comes
// out only if the hub is missing or fails as well.
TEST(DeviceControlCloudSender, PublishesOverMqttAndFallsBackToTheHub) {
  struct Case {
    const char* what;
    int publish;  // 1 acknowledged, 0 refused or unacknowledged, -1 throws
    bool hubPresent;
    bool hubFails;
    bool throws;
    int hubCalls;
  };
  const std::vector<Case> cases = {
      {"published", 1, true, false, false, 0},
      {"refused: hub", 0, true, false, false, 1},
      {"publish throws: hub", -1, true, false, false, 1},
      {"refused, hub fails", 0, true, true, true, 1},
      {"refused, no hub", 0, false, false, true, 0},
  };
  for (const Case& c : cases) {
    int hubCalls = 0;
    // Stays empty for the row without a hub, so mqttThenHub receives a std::function with no
    // target. That row expects an exception and no hub call.
    std::function<QCoro::Task<>()> hubSend;
    if (c.hubPresent) hubSend = [&hubCalls, fails = c.hubFails]() -> QCoro::Task<> {
      ++hubCalls;
      if (fails) throw std::runtime_error("hub down");
      return []() -> QCoro::Task<> { co_return; }();
    };
    const auto sender = DeviceControl::mqttThenHub(
        [p = c.publish]() -> QCoro::Task<bool> {
          // Thrown by the call itself, before a task exists, because this lambda is not a
          // coroutine. The fallback must therefore cover the call as well as the awaiting of its
          // task.
          if (p < 0) throw std::runtime_error("client gone");
          return [](bool acked) -> QCoro::Task<bool> { co_return acked; }(p == 1);
        },
        hubSend);
    bool threw = false;
    try {
      runTask(sender());
    } catch (const std::exception&) {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.what;
    EXPECT_EQ(hubCalls, c.hubCalls) << c.what;
  }
}

// The cloud is the real broker: a command queued while it was away goes out
// when it comes back, unless something newer about that socket came first.
class DeviceControlReplayTest : public DeviceControlTest {
protected:
  // gtest constructs the fixture before SetUp runs, so the broker member already exists when these
  // settings are asked for.
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }

  // The MQTT link as a screen leaves it: connected for u1, the screen gone.
  void connectCloud() {
    // Destroyed when this function returns. The connection has to outlive it, since the test goes
    // on to use the link.
    QObject screen;
    ASSERT_TRUE(runTask(MqttService::instance().connect(&screen, {}, {}, {}, "devices"), Millis(20000)))
        << broker.log().toStdString();
    ASSERT_TRUE(MqttService::instance().isConnected()) << broker.log().toStdString();
  }
  // Compares whole payloads byte for byte, so key order and spacing count, and a command with
  // status false does not match the one that switches on.
  bool cloudCommandSeen(const QByteArray& payload) {
    for (const auto& m : observer->messages())
      if (m.payload == payload) return true;
    return false;
  }

  // One login is for the service under test, the other for a client that only watches the command
  // topics.
  MqttBroker broker{{{"u1", "access-1"}, {"observer", "observer-pw"}}};
  std::unique_ptr<MqttTestClient> observer;
};

// Each row queues "on" while the broker is down, lets something newer happen or not, then brings
// the broker back. The queue must end up empty either way; only the observer can tell a replayed
// command from a dropped one.
TEST_F(DeviceControlReplayTest, AQueuedCommandReplaysOnTheNextConnectionUnlessANewerOneCameFirst) {
  const QByteArray on = R"({"deviceId":"strip-1","socketId":"3","status":true})";
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    bool replayed;
  };
  const std::vector<Case> cases = {
      {"nothing newer: it goes out", {}, true},
      {"switched off over the LAN",
       [this] {
         // A newer "off" for the same socket succeeds over the LAN, so the queued "on" must not
         // undo it later.
         device->setAnswer(FakeLanDevice::Answer::reply, 204);
         const auto off = runTask(DeviceControl::instance().toggleSocket(false, cloud.sender(), false, true, "strip-1",
                                                                         std::nullopt, address(*device), "3"));
         ASSERT_TRUE(off);
         EXPECT_EQ(off->route, ToggleRoute::lan);
       },
       false},
      {"the device reported the socket over the hub",
       [] { DeviceControl::instance().noteReportedState("strip-1", "3"); }, false},
  };
  (void)DeviceControl::instance();
  connectCloud();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    broker.stop();
    // The client must notice the loss first. Otherwise the wait for a connection further down
    // could be met by the old link.
    ASSERT_TRUE(QTest::qWaitFor([] { return !MqttService::instance().isConnected(); }, 5000));
    ConnectivityController::instance().setValue(ConnMode::offline);
    // With no cloud and no address for either the hub or the device, the queue is the only path
    // left.
    const auto queuedOn = runTask(DeviceControl::instance().toggleSocket(false, cloud.sender(), true, true, "strip-1",
                                                                         std::nullopt, std::nullopt, "3"));
    ASSERT_TRUE(queuedOn);
    ASSERT_EQ(queuedOn->route, ToggleRoute::queued);
    if (c.meanwhile) c.meanwhile();

    broker.start();
    // A new observer starts with no messages, so the "on" seen in the first row cannot count for
    // the later ones. It must subscribe before the service reconnects, or a replay could pass
    // unseen.
    observer = std::make_unique<MqttTestClient>(broker.tcpUri(), "observer", "observer-pw");
    observer->subscribe("halvix/u/u1/cmd/#");
    ConnectivityController::instance().setValue(ConnMode::online);
    // The reconnect delay runs on the fake clock. It is worked out from the current failure count
    // and time, and the clock jumps by that much.
    clock.advance(mqttReconnectDelay(MqttService::instance().failureCount(), clock.nowMsSinceEpoch()));
    ASSERT_TRUE(QTest::qWaitFor([] { return MqttService::instance().isConnected(); }, 10000))
        << broker.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued().isEmpty(); }, 5000));
    if (c.replayed) {
      EXPECT_TRUE(observer->waitForMessage("halvix/u/u1/cmd/strip-1/socket").has_value());
    } else {
      // The absence of a message cannot be waited for, so a late one gets 300 ms of real time to
      // show up before the check.
      QTest::qWait(300);
    }
    EXPECT_EQ(cloudCommandSeen(on), c.replayed) << broker.log().toStdString();
    // The replay goes out through the MQTT service and not through the sender that came with the
    // command, so this stays zero even in the replayed row.
    EXPECT_EQ(cloud.calls, 0);
  }
}
