// The home screen kept live: every device callback's effect, the live-problem
// grace, a real broker's connection and commands, the offline replay,
// reloads by mode and foreground, and the LAN ping against a fake device.

#include "core/services/lan/lan_device_client.h"
#include "dashboard_fixture.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_texts.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/offline_queue.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/user_scope.h"
#include "l10n/keys/dashboard.h"
#include "lan/lan_world.h"
#include "support/fake_lan_device.h"
#include "support/mqtt_broker.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

// Setup only registers backend replies; a test still calls make() to build the state and load() to
// fill it, so it can replace a reply in between. P1 starts online with socket 1 off and socket 2
// on, P2 offline with socket 1 off, and each other family has one device.
class DashboardLive : public DashboardFixture {
protected:
  void SetUp() override {
    DashboardFixture::SetUp();
    // The controller is shared by the whole process, so a mode left by an earlier test would carry
    // over; it is set before the state exists and again in TearDown.
    ConnectivityController::instance().setValue(ConnMode::online);
    serveDevices({strip("P1", true, {socket("1", false), socket("2", true)}), strip("P2", false, {socket("1", false)})});
    backend.on("GET", "/Temperature/getByUserId",
               ok(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "T1"}, {"lastTemperatureC", 20.0},
                                                                      {"lastHumidityPercent", 40.0}}}}}));
    backend.on("GET", "/GasDetector/getByUserId",
               ok(QJsonObject{{"gasDetectors", QJsonArray{QJsonObject{{"id", "G1"}, {"lastGasLevel", 1}, {"lastBattery", 90}}}}}));
    backend.on("GET", "/AirQuality/getByUserId",
               ok(QJsonObject{{"airQualitys", QJsonArray{QJsonObject{{"id", "S1"}, {"lastPm25", 4}, {"lastCo2", 400}}}}}));
    backend.on("GET", "/Blind/getByUserId",
               ok(QJsonObject{{"blinds", QJsonArray{QJsonObject{{"id", "C1"}, {"lastPosition", 10}}}}}));
    backend.on("GET", "/VoiceHub/getByUserId",
               ok(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{{"id", "V1"}, {"lastState", "idle"}}}}}));
  }
  void TearDown() override {
    // The state goes first, so that putting the mode back to online cannot set off a reload in it.
    state.reset();
    ConnectivityController::instance().setValue(ConnMode::online);
    DashboardFixture::TearDown();
  }
  // Read the result at once rather than holding it across a change: it refers to the state's own
  // model, which a later message or reload may replace.
  const SocketModel& socketOf(const QString& device, const QString& id) {
    for (const ExtensionModel& e : state->extensions())
      if (e.deviceId == device)
        for (const SocketModel& s : e.sockets)
          if (s.socketId == id) return s;
    // The function returns a reference, so the fallback for an unknown socket has to outlive the
    // call.
    static SocketModel none;
    return none;
  }
  // An unknown device gives false just as an offline one does, so a false result alone does not
  // show that the device was loaded.
  bool aliveOf(const QString& device) {
    for (const ExtensionModel& e : state->extensions())
      if (e.deviceId == device) return e.isAlive;
    return false;
  }
};

// The callbacks are called directly, with no broker involved. The load has to come first, because
// most of the steps change a device that is already known.
TEST_F(DashboardLive, EachCallbackChangesOnlyWhatItNames) {
  make();
  load();
  const MqttDeviceHandlers h = state->handlers();
  QSignalSpy devices(state.get(), &DashboardScreenState::deviceChanged);

  h.onAlive("P2", true);
  EXPECT_TRUE(aliveOf("P2"));
  h.onAlive("nobody", true);  // unknown ids are ignored

  // An absent value leaves the old one: T1 was loaded with 20.0 and 40.0, so only the humidity
  // moves, to 55.0. The reading also marks the sensor alive and stamps it with the test clock,
  // which stands still here and so allows an exact comparison.
  h.onTemperature("T1", std::nullopt, 55.0);
  EXPECT_EQ(state->temps().at("T1").temperatureC, 20.0);
  EXPECT_EQ(state->temps().at("T1").humidityPercent, 55.0);
  EXPECT_EQ(state->temps().at("T1").isAlive, true);
  EXPECT_EQ(state->temps().at("T1").lastUpdateUtc, clock.nowUtc());
  h.onTemperature("T9", 18.0, std::nullopt);  // a new sensor is added
  EXPECT_EQ(state->temps().at("T9").temperatureC, 18.0);
  h.onTemperatureAlive("T1", false);
  EXPECT_EQ(state->temps().at("T1").isAlive, false);
  // P1 is a strip. Unlike a reading, an alive report creates no sensor, or every strip's report
  // would leave an empty entry among the temperatures.
  h.onTemperatureAlive("P1", false);  // an alive report of another device adds nothing
  EXPECT_FALSE(state->temps().contains("P1"));

  // The gas detector was loaded with a battery of 90 as well. Comparing the whole object shows
  // that the battery is gone after a message that carries only the level.
  h.onDetectorReading("gas", "G1", QJsonObject{{"gasLevel", 5}});
  EXPECT_EQ(state->detectors().at("G1").reading, (QJsonObject{{"gasLevel", 5}}));  // replaced whole
  // Here the loaded lastCo2 of 400 survives as co2, while pm25 goes from 4 to 9.
  h.onDetectorReading("air", "S1", QJsonObject{{"pm25", 9}});
  EXPECT_EQ(state->sensors().at("S1").reading, (QJsonObject{{"pm25", 9}, {"co2", 400}, {"id", "S1"}}));  // merged
  // The kind is empty, so the device has to be found by its id alone.
  h.onDetectorAlive("", "S1", false);
  EXPECT_FALSE(state->sensors().at("S1").isAlive);

  h.onCoverReading("blind", "C1", QJsonObject{{"position", 80}});
  EXPECT_EQ(state->covers().at("C1").reading.value("position").toInt(), 80);
  EXPECT_TRUE(state->covers().at("C1").isAlive);
  h.onCoverAlive("", "C1", false);
  EXPECT_FALSE(state->covers().at("C1").isAlive);

  // A hub message may be partial too: the transcript is added and the loaded state "idle" stays.
  h.onVoiceHub("V1", QJsonObject{{"lastTranscript", "lights on"}});
  EXPECT_EQ(state->voiceHubs().at("V1").reading.value("lastTranscript").toString(), "lights on");
  EXPECT_EQ(state->voiceHubs().at("V1").reading.value("state").toString(), "idle");
  h.onVoiceHubAlive("V1", false);
  EXPECT_FALSE(state->voiceHubs().at("V1").isAlive);

  h.onSocket("P1", "1", true);
  EXPECT_TRUE(socketOf("P1", "1").status);
  // Fourteen callbacks were called and two of them, for "nobody" and for P1 as a temperature
  // sensor, change nothing, which leaves twelve changes. The bound is a minimum, so a callback may
  // signal more than once.
  EXPECT_GE(devices.size(), 12);
}

TEST_F(DashboardLive, WithoutACloudLinkASwitchIsQueuedWithOneNotice) {
  make();
  load();
  // Neither the cloud nor the LAN carries the command: it waits in the queue.
  ASSERT_TRUE(runTask(state->toggleSocket("P1", "1"), Millis(10000)));
  // A queued switch waits for no confirmation, so it is not pending and the new position shows at
  // once.
  EXPECT_FALSE(state->isPending("P1", "1"));
  EXPECT_TRUE(socketOf("P1", "1").status);
  ASSERT_TRUE(runTask(state->toggleSocket("P2", "1"), Millis(10000)));  // an offline device
  EXPECT_TRUE(socketOf("P2", "1").status);
  const QString saved = HalvixTexts::current().text(tx::dashboardSavedWillSync);
  EXPECT_EQ(snackTexts(), (QStringList{saved, saved}));
  // Both switches are kept, one entry each; a queue that cannot be read counts as 0 and fails the
  // check.
  EXPECT_EQ(runTask(OfflineQueue::instance().length()).value_or(0), 2);
}

TEST_F(DashboardLive, ALiveProblemShowsOnlyAfterThreeSecondsWithBothLinksDown) {
  make();
  load();
  state->onMqttConnection(false);
  clock.advance(Millis(2999));
  EXPECT_FALSE(state->liveProblem());
  // This comes 2999 ms into the grace. If it started the grace again, the problem would not show
  // until 5999 ms and the check one millisecond later would fail.
  state->onMqttConnection(false);  // a running grace is not restarted
  clock.advance(Millis(1));
  EXPECT_TRUE(state->liveProblem());
  state->onMqttConnection(true);
  EXPECT_FALSE(state->liveProblem());
  state->onMqttConnection(false);
  clock.advance(Millis(1000));
  // A link that returns after 1000 ms cancels the grace, so the 5000 ms that follow bring no
  // problem up.
  state->onMqttConnection(true);
  clock.advance(Millis(5000));
  EXPECT_FALSE(state->liveProblem());
}

TEST_F(DashboardLive, TwoModeChangesWithinTwoSecondsGiveOneReload) {
  make();
  state->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->loading(); }, 20000));
  const int before = state->loadGeneration();
  ConnectivityController::instance().setValue(ConnMode::offline);
  ConnectivityController::instance().setValue(ConnMode::online);
  clock.advance(Millis(1000));
  ConnectivityController::instance().setValue(ConnMode::localOnly);
  ConnectivityController::instance().setValue(ConnMode::online);
  // The two seconds count from the last change. With changes at 0 and 1000 ms the reload is due at
  // 3000 ms: nothing at 2999, one reload a millisecond later. A wait counted from the first change
  // would already have ended at 2000.
  clock.advance(Millis(1999));
  EXPECT_EQ(state->loadGeneration(), before);
  clock.advance(Millis(1));
  EXPECT_EQ(state->loadGeneration(), before + 1);
  // The reload has to finish before the lifecycle steps, so that their counts are not mixed up
  // with a load still running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->loading(); }, 20000));

  // Only a return from hidden, paused or detached reloads.
  const int loads = state->loadGeneration();
  state->onLifecycleChanged(AppLifecycleState::inactive);
  state->onLifecycleChanged(AppLifecycleState::resumed);
  EXPECT_EQ(state->loadGeneration(), loads);
  state->onLifecycleChanged(AppLifecycleState::hidden);
  state->onLifecycleChanged(AppLifecycleState::resumed);
  // The count goes up as soon as a reload begins, so it can be read without waiting for the load
  // to end.
  EXPECT_EQ(state->loadGeneration(), loads + 1);

  // The same user made active again does not reload.
  AccountStore::activeChanged().setValue(QString());
  // The value passes through the empty id first, so that "u1" arrives as a change of value.
  AccountStore::activeChanged().setValue("u1");
  EXPECT_EQ(state->loadGeneration(), loads + 1);
}

// The first argument is the state being left and the second the one entered, and both count:
// leaving hidden for inactive is not a resume, and neither is inactive to resumed.
TEST(DashboardLifecycle, OnlyAReturnFromTheBackgroundIsAResume) {
  using S = AppLifecycleState;
  EXPECT_TRUE(AppLifecycle::isResume(S::hidden, S::resumed));
  EXPECT_TRUE(AppLifecycle::isResume(S::paused, S::resumed));
  EXPECT_TRUE(AppLifecycle::isResume(S::detached, S::resumed));
  EXPECT_FALSE(AppLifecycle::isResume(S::inactive, S::resumed));
  EXPECT_FALSE(AppLifecycle::isResume(S::hidden, S::inactive));
}

TEST(DashboardPing, OnlyPrivateHostsBecomeAPingUrl) {
  // A port is kept, but anything after it is refused even on a private host: with "/x?" in front,
  // the added "/ping" would become a query instead of the path. Public addresses, user names, port
  // 0 and an empty address give no URL either.
  const std::vector<std::pair<QString, QString>> cases = {
      {"192.168.1.20", "http://192.168.1.20/ping"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/ping"},
      {"lamp.local", "http://lamp.local/ping"},
      {"127.0.0.1:8080/x?", ""},
      {"host.example/x?", ""},
      {"8.8.8.8", ""},
      {"user@10.0.0.2", ""},
      {"10.0.0.2:0", ""},
      {"", ""},
  };
  for (const auto& [address, url] : cases) {
    const auto built = LanDeviceClient::pingUrl(address);
    // A refused address gives no value, which is read as an empty string so that one table covers
    // both outcomes.
    EXPECT_EQ(built ? built->toString() : QString(), url) << address.toStdString();
  }
}

// The fresh world with a real broker and a product device on 127.0.0.1.
class DashboardBroker : public DashboardLive {
protected:
  // The broker is a member and is built with the fixture, so its settings are available before
  // SetUp runs.
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }
  void SetUp() override {
    DashboardLive::SetUp();
    // The user and token must match the account given to the broker below, or it would not let the
    // app in.
    signIn("u1", "token-1");
    // The same key pair is given to the fake LAN device, which is how signed requests can be
    // verified. Both entries must be stored before the credentials object is dropped, since the
    // next one reads them.
    store->seed(lanPskIdKey("u1"), lanTestKeyId);
    store->seed(lanPskKey("u1"), lanTestKey);
    AccountSession::current().destroy<LanCredentials>();  // read again from the secure storage
  }
  // A second client with its own account plays the device's side: it publishes to the user's
  // topics and watches the commands. It connects on first use, so tests that do not need it open
  // no extra connection.
  MqttTestClient& observer() {
    if (!m_observer) m_observer = std::make_unique<MqttTestClient>(broker.tcpUri(), "observer", "observer-pw");
    return *m_observer;
  }
  // Connects the shared MQTT service under another tag with callbacks that do nothing, as a
  // different screen would. Tests call it before make(), so the dashboard finds a client that is
  // already connected.
  void connectDeviceList() {
    MqttDeviceHandlers none;
    none.onAlive = [](const QString&, bool) {};
    none.onSocket = [](const QString&, const QString&, bool) {};
    none.onConnectionState = [](bool) {};
    ASSERT_TRUE(runTask(MqttService::instance().connect(nullptr, none.onAlive, none.onConnectionState, none.onSocket,
                                                        "devices"),
                        Millis(20000)));
    ASSERT_TRUE(MqttService::instance().isConnected()) << broker.log().toStdString();
  }
  MqttBroker broker{{{"u1", "token-1"}, {"observer", "observer-pw"}}};
  // Declared after the broker, so it is destroyed before it.
  std::unique_ptr<MqttTestClient> m_observer;
};

TEST_F(DashboardBroker, RegisteringOnAConnectedClientCountsAsLive) {
  connectDeviceList();
  make();
  load();
  // The connection came up before the dashboard registered, so there was no later event to tell
  // it; registering has to report the current state.
  EXPECT_TRUE(state->mqttConnected());
  EXPECT_TRUE(state->cloudConnected());
  // This is the full grace. A dashboard that took the link for down would show the problem now.
  clock.advance(Millis(3000));
  EXPECT_FALSE(state->liveProblem());
  EXPECT_TRUE(MqttService::instance().tags().contains("dashboard"));

  // A device message reaches the dashboard's set.
  for (int i = 0; i < 50 && !aliveOf("P2"); ++i) {
    // A message sent before the dashboard's subscription is in place may be lost, so it is
    // repeated every 100 ms, for about five seconds at most.
    observer().publish("halvix/u/u1/device/P2/status", "online");
    QTest::qWait(100);
  }
  EXPECT_TRUE(aliveOf("P2"));

  // A cloud command waits for the device's own word.
  observer().subscribe("halvix/u/u1/cmd/#");
  auto toggled = startVoid(state->toggleSocket("P1", "1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return toggled.done(); }, 10000));
  // The task ends once the command is sent, not when the device confirms it, so the socket is
  // still pending here.
  EXPECT_TRUE(state->isPending("P1", "1"));
  EXPECT_TRUE(observer().waitForMessage("halvix/u/u1/cmd/P1/socket"));
  observer().publish("halvix/u/u1/device/P1/socketstate", R"({"socketId":"1","status":true})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isPending("P1", "1"); }, 10000));
  EXPECT_TRUE(socketOf("P1", "1").status);
  // The confirmation has to end the wait as well: three seconds later no notice may appear.
  clock.advance(Millis(3000));
  EXPECT_FALSE(snackTexts().contains(HalvixTexts::current().text(tx::dashboardNoConfirmation)));

  // Without the word the old state stays and the user hears of it.
  ASSERT_TRUE(runTask(state->toggleSocket("P1", "2"), Millis(10000)));
  clock.advance(Millis(3000));
  EXPECT_FALSE(state->isPending("P1", "2"));
  // Socket 2 was on and was asked to go off. With no word from the device it is still shown on,
  // and the wait ends after three seconds.
  EXPECT_TRUE(socketOf("P1", "2").status);
  EXPECT_EQ(snackTexts(), QStringList{HalvixTexts::current().text(tx::dashboardNoConfirmation)});

  // A socket-state message for a socket the device does not have still ends that wait.
  ASSERT_TRUE(runTask(state->toggleSocket("P1", "1"), Millis(10000)));
  state->handlers().onSocket("P1", "9", true);
  // The wait belongs to one device and one socket: neither word about P1's socket 9 nor word about
  // socket 1 of another device ends the wait for P1's socket 1.
  EXPECT_TRUE(state->isPending("P1", "1"));
  state->handlers().onSocket("nobody", "1", true);
  EXPECT_TRUE(state->isPending("P1", "1"));
}

TEST_F(DashboardBroker, AReplayOfThreeWithOneFailureReportsTwo) {
  connectDeviceList();
  make();
  load();
  OfflineQueue& queue = OfflineQueue::instance();
  ASSERT_TRUE(runTask(queue.enqueueToggle("P1", "1", true, 1)));
  // The failing entry stands in the middle, so the test also shows that the replay goes on past it
  // to the third.
  ASSERT_TRUE(runTask(queue.enqueueToggle("bad/id", "1", true, 2)));  // a topic no publish may take
  ASSERT_TRUE(runTask(queue.enqueueToggle("P2", "1", false, 3)));
  ASSERT_TRUE(runTask(state->flushOfflineQueue(), Millis(10000)));
  EXPECT_EQ(shown, QStringList{"Synced 2 offline changes"});
  // Sent entries leave the queue and the failed one stays. The fallback of -1 keeps an unreadable
  // queue from passing as a count.
  EXPECT_EQ(runTask(queue.length()).value_or(-1), 1);
}

TEST_F(DashboardBroker, TheReplayOfTheNextMqttConnectionIsToldOnTheDashboard) {
  connectDeviceList();
  make();
  load();
  ASSERT_TRUE(runTask(OfflineQueue::instance().enqueueToggle("P1", "1", true, 1)));
  broker.restart();
  // The reconnect must be scheduled before the clock moves, because the failure count read next
  // decides the delay.
  ASSERT_TRUE(QTest::qWaitFor([] { return MqttService::instance().hasReconnectPending(); }, 5000));
  // The reconnect timer follows the test clock, so the exact delay is worked out and skipped. The
  // connection itself is real network traffic and is waited for in real time.
  clock.advance(mqttReconnectDelay(MqttService::instance().failureCount(), clock.nowMsSinceEpoch()));
  ASSERT_TRUE(QTest::qWaitFor([] { return MqttService::instance().isConnected(); }, 10000)) << broker.log().toStdString();
  // Nothing here calls flushOfflineQueue(); the replay has to start from the new connection
  // itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 3000)) << "no replay on the new connection";
  EXPECT_EQ(shown, QStringList{"Synced 1 offline change"});
  EXPECT_EQ(runTask(OfflineQueue::instance().length()).value_or(-1), 0);
}

TEST_F(DashboardBroker, WithoutACloudLinkNothingIsReplayedOrSent) {
  make();
  load();
  ASSERT_TRUE(runTask(OfflineQueue::instance().enqueueToggle("P1", "1", true, 1)));
  // Without a link the flush still ends normally and says nothing, while the direct command below
  // throws.
  ASSERT_TRUE(runTask(state->flushOfflineQueue()));
  EXPECT_TRUE(shown.isEmpty());
  try {
    runTask(state->cloudSocketCommand("P1", "1", true));
    ADD_FAILURE() << "sent without a transport";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No cloud transport connected");
  }
}

TEST_F(DashboardBroker, ADeviceAnsweringOnTheLanIsReachedOverTheLan) {
  FakeLanDevice device(lanTestKeyId, lanTestKey);
  ASSERT_TRUE(device.listen());
  device.setUnsignedPath("/ping");
  const QString address = "127.0.0.1:" + QString::number(device.port());
  // P3 and P4 share the fake device's address, so a ping wrongly sent to P4 would show up in its
  // request log. P5 has a public address.
  serveDevices({strip("P3", false, {socket("1", false)}, address),
                strip("P4", false, {socket("1", false)}, address + "/x?"),
                strip("P5", false, {socket("1", false)}, "8.8.8.8")});
  connectDeviceList();
  make();
  load();
  ASSERT_TRUE(runTask(state->pingAllDevicesIfNeeded(), Millis(10000)));
  EXPECT_TRUE(state->isLanReachable("P3"));
  EXPECT_FALSE(aliveOf("P3"));  // the cloud's word stays the cloud's
  EXPECT_FALSE(state->isLanReachable("P4"));
  EXPECT_FALSE(state->isLanReachable("P5"));
  QList<QByteArray> paths;
  for (const auto& r : device.requests()) paths.append(r.method + " " + r.path);
  EXPECT_EQ(paths, QList<QByteArray>{"GET /ping"});

  // MQTT is connected too, yet the command goes over the LAN. The device's own answer settles it,
  // so nothing stays pending and no notice appears.
  ASSERT_TRUE(runTask(state->toggleSocket("P3", "1"), Millis(10000)));
  EXPECT_TRUE(socketOf("P3", "1").status);
  EXPECT_FALSE(state->isPending("P3", "1"));
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(snackTexts().isEmpty());
  // The ping and the one command; the ping path was set to need no signature, but the command must
  // carry a valid one.
  ASSERT_EQ(device.requests().size(), 2);
  EXPECT_EQ(device.requests().at(1).path, "/status");
  EXPECT_TRUE(device.requests().at(1).signatureOk);
}

TEST_F(DashboardBroker, OffScreenTheQuietDevicesAreNotPingedAndBackOnTheyAreAtOnce) {
  FakeLanDevice device(lanTestKeyId, lanTestKey);
  ASSERT_TRUE(device.listen());
  device.setUnsignedPath("/ping");
  serveDevices({strip("P3", false, {socket("1", false)}, "127.0.0.1:" + QString::number(device.port()))});
  connectDeviceList();
  make();
  load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->pinging(); }, 5000));
  state->setShown(false);
  EXPECT_FALSE(state->pinging());
  for (int i = 0; i < 3; ++i) {
    clock.advance(DashboardScreenState::pingInterval);
    // The clock moves at once, but a request would need real time to reach the device, so each
    // step leaves it some.
    QTest::qWait(50);
  }
  EXPECT_TRUE(device.requests().isEmpty()) << "nobody sees the dashboard";
  // The clock is not moved after this, so the request that follows cannot come from the interval
  // running out.
  state->setShown(true);
  EXPECT_TRUE(state->pinging());
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.requests().size() == 1; }, 5000)) << "the quiet device is asked at once";
}

}  // namespace

// A broker that stops answering, as a frozen backend's does, with the
// keep-alive cut to a second: the dashboard hears the link lost within two
// keep-alives and shows it lost after its grace.
class DashboardFrozenBroker : public DashboardBroker {
protected:
  QJsonObject extraSettings() const override {
    // The new entry is added to the broker's own settings; without those the app could not find
    // the broker.
    QJsonObject extra = DashboardBroker::extraSettings();
    extra.insert("mqttKeepAliveSeconds", "1");
    return extra;
  }
};

TEST_F(DashboardFrozenBroker, TheLiveStateGoesOffWithinTwoKeepAlives) {
  connectDeviceList();
  make();
  load();
  ASSERT_TRUE(state->mqttConnected());
  clock.advance(Millis(3000));
  ASSERT_FALSE(state->liveProblem());
  // Keep-alives run in real time, so the loss is measured with a real timer and not the test
  // clock.
  QElapsedTimer frozen;
  frozen.start();
  broker.pause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->mqttConnected(); }, 10000)) << "still live";
  // With a keep-alive of one second this allows 2 * 1 * 1000 + 1500 = 3500 ms, the last 1500 being
  // slack. The wait above is longer, so a late loss fails here and shows the time it took.
  EXPECT_LE(frozen.elapsed(), 2 * MqttService::keepAliveSeconds() * 1000 + 1500);
  // The grace runs on the test clock, so the real seconds spent waiting do not use any of it up.
  EXPECT_FALSE(state->liveProblem()) << "the grace first";
  clock.advance(Millis(3000));
  EXPECT_TRUE(state->liveProblem());
}
