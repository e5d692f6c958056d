// The configuration page's LAN side against a fake device on the loopback
// (a private address by the LAN rule): the ping of private addresses only,
// built from parts and never redirected, the 10 s loop that skips a tick
// while a pass runs, and the factory reset at the configured access point,
// sent only when the computer is not on another network.

#include "configuration_fixture.h"

#include "add_device/fake_hotspot_device.h"
#include "support/fake_lan_device.h"
#include "support/lan_namespace.h"
#include "core/services/lan/lan_device_client.h"
#include "l10n/keys/settings.h"

#include <QMetaObject>
#include <QThread>

namespace {

class ConfigurationLanTest : public ConfigurationWorld {
protected:
  QJsonObject extraSettings() const override {
    return {{ConfigurationController::accessPointSetting, QStringLiteral("http://") + device.address()}};
  }
  void serveStrips(const QStringList& addresses) {
    QJsonArray strips;
    int i = 0;
    for (const QString& a : addresses)
      strips.append(QJsonObject{{"deviceId", QStringLiteral("d%1").arg(i++)}, {"isActive", true}, {"localIP", a}});
    serve("/extension/getByUserId", "extensions", strips);
  }
  // Turns the clock until the pass that a load started has finished.
  bool pingsSettle() {
    return driveUntil(clock, [this] { return controller->pingPasses() > 0 && !controller->isPinging(); },
                      kDriveLimitMs, Millis(20));
  }
  QString failed(const QString& reason) const { return AppLocalizations::of(nullptr).text(tx::settingsRequestFailed, reason); }

  FakeHotspotDevice device;
};

TEST(ConfigurationPingUrl, OnlyAPrivateHostPortBecomesAPingAddress) {
  const std::pair<QString, QString> cases[] = {
      {"192.168.1.20", "http://192.168.1.20/ping"}, {"10.0.0.7:8080", "http://10.0.0.7:8080/ping"},
      {"lamp.local", "http://lamp.local/ping"},     {"8.8.8.8", ""},
      {"host@evil", ""},                            {"a/b", ""},
      {"1.2.3.4:80/x?", ""},                        {"192.168.1.2/x", ""},
      {"192.168.1.2#x", ""},                        {"192.168.1.2 x", ""},
      {"user@192.168.1.2", ""},                     {"192.168.1.2:0", ""},
      {"192.168.1.2:70000", ""},                    {"", ""},
  };
  for (const auto& [address, url] : cases) {
    const std::optional<QUrl> built = LanDeviceClient::pingUrl(address);
    EXPECT_EQ(built ? built->toString() : QString(), url) << address.toStdString();
  }
}

TEST_F(ConfigurationLanTest, APrivateDeviceIsPingedAndNothingElseIsAsked) {
  ASSERT_TRUE(device.listening());
  device.on("GET", "/ping", HotspotAnswer::text("pong"));
  const QString at = device.address();
  serveStrips({at, "", "8.8.8.8", "evil@" + at, at + "/x?", "a/b"});
  loaded();
  ASSERT_TRUE(pingsSettle());
  const QHash<QString, bool>& r = controller->pingResults();
  EXPECT_TRUE(r.value("d0"));
  for (const char* id : {"d1", "d2", "d3", "d4", "d5"}) {
    EXPECT_TRUE(r.contains(id)) << id;
    EXPECT_FALSE(r.value(id)) << id;
  }
  ASSERT_EQ(device.requests().size(), 1) << "only the private address was requested";
  const HotspotRequest ping = device.requests()[0];
  EXPECT_EQ(ping.path, "/ping");
  EXPECT_FALSE(ping.hasHeader("Authorization"));
  EXPECT_FALSE(ping.hasHeader("X-Halvix-Auth"));
}

TEST_F(ConfigurationLanTest, ARedirectIsNeverFollowed) {
  device.on("GET", "/ping", HotspotAnswer::redirect("http://" + device.address().toUtf8() + "/elsewhere"));
  device.on("GET", "/elsewhere", HotspotAnswer::text("ok"));
  serveStrips({device.address()});
  loaded();
  ASSERT_TRUE(pingsSettle());
  EXPECT_FALSE(controller->pingResults().value("d0"));
  EXPECT_TRUE(device.requestsTo("/elsewhere").isEmpty());
}

TEST_F(ConfigurationLanTest, ADeviceThatNeverAnswersMakesTheNextTickSkipNotDouble) {
  device.on("GET", "/ping", HotspotAnswer::silence());
  // Four silent devices: one pass takes 12 s, longer than the loop's period.
  const QString at = device.address();
  serveStrips({at, at, at, at});
  ConfigurationController& c = loaded();
  EXPECT_TRUE(c.pingLoopRunning());
  ASSERT_TRUE(driveUntil(clock, [&] { return device.requests().size() == 4; }, kDriveLimitMs, Millis(20)));
  EXPECT_TRUE(c.isPinging()) << "the fourth device is still being waited for";
  EXPECT_EQ(c.pingPasses(), 1) << "the tick at 10 s found the pass running";
  ASSERT_TRUE(driveUntil(clock, [&] { return !c.isPinging(); }, kDriveLimitMs, Millis(20)));
  EXPECT_EQ(device.requests().size(), 4);
  for (const char* id : {"d0", "d1", "d2", "d3"}) EXPECT_FALSE(c.pingResults().value(id, true)) << id;
  // The next tick starts the second pass.
  ASSERT_TRUE(driveUntil(clock, [&] { return c.pingPasses() == 2; }, kDriveLimitMs, Millis(20)));

  // The loop stops with the page.
  controller.reset();
  const qsizetype asked = device.requests().size();
  (void)driveUntil(clock, [] { return false; }, 300, Millis(200));
  EXPECT_LE(device.requests().size(), asked + 1);
}

TEST_F(ConfigurationLanTest, TheResetShowsWhatTheDeviceAnswered) {
  ASSERT_TRUE(device.listening());
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  struct Case {
    HotspotAnswer answer;
    QString shown;
  };
  const Case cases[] = {
      {HotspotAnswer::text("Resetting now"), "Resetting now"},
      {HotspotAnswer::text(""), t.text(tx::settingsDeviceResetSuccess)},
      {HotspotAnswer::text("", 500), failed("500")},
      {HotspotAnswer::text(R"({"message": "Busy updating"})", 400), failed("Busy updating")},
      {HotspotAnswer::text(R"({"ok":true})"), R"({"ok":true})"},
      {HotspotAnswer::redirect("http://" + device.address().toUtf8() + "/elsewhere"), failed("307")},
  };
  ConfigurationController& c = make();
  for (const Case& k : cases) {
    device.on("POST", "/resetfactory", k.answer);
    messages.clear();
    ASSERT_TRUE(runTask(c.deleteConnectedDeviceViaWifi(), Millis(10000)));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], k.shown);
    EXPECT_FALSE(c.isDeleting());
  }
  EXPECT_TRUE(device.requestsTo("/elsewhere").isEmpty());
  const HotspotRequest sent = device.requestsTo("/resetfactory").value(0);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body, "{}");
  EXPECT_TRUE(backend.requestsTo("/extension/getByUserId").isEmpty()) << "the list is not reloaded";
}

TEST_F(ConfigurationLanTest, AResetThatNeverAnswersTimesOut) {
  device.on("POST", "/resetfactory", HotspotAnswer::silence());
  ConfigurationController& c = make();
  bool done = false;
  [](ConfigurationController& ctl, bool& finished) -> QCoro::Task<> {
    co_await ctl.deleteConnectedDeviceViaWifi();
    finished = true;
  }(c, done);
  ASSERT_TRUE(driveUntil(clock, [&] { return c.isDeleting(); }));
  const qint64 started = clock.monotonicMs();
  ASSERT_TRUE(driveUntil(clock, [&] { return done; }, kDriveLimitMs, Millis(50)));
  EXPECT_GE(clock.monotonicMs() - started, ConfigurationController::resetTimeout.count() - 100);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(failed("").trimmed())) << messages[0].toStdString();
  EXPECT_FALSE(c.isDeleting());
}

TEST_F(ConfigurationLanTest, OnlyTheDevicesSetUpWifiOrAnUnknownOneGetsTheReset) {
  device.on("POST", "/resetfactory", HotspotAnswer::text("ok"));
  ConfigurationController& c = make();
  const std::pair<std::optional<QString>, bool> cases[] = {
      {QStringLiteral("HomeWifi"), false}, {QStringLiteral("Halvix-1A2B"), true}, {std::nullopt, true},
      {QStringLiteral("HALVIX_setup"), true}, {QStringLiteral("My halvix"), false}};
  for (const auto& [name, sends] : cases) {
    wifi = name;
    messages.clear();
    const qsizetype before = device.requestsTo("/resetfactory").size();
    ASSERT_TRUE(runTask(c.deleteConnectedDeviceViaWifi(), Millis(10000)));
    EXPECT_EQ(device.requestsTo("/resetfactory").size(), before + (sends ? 1 : 0)) << name.value_or("<none>").toStdString();
    ASSERT_EQ(messages.size(), 1);
    if (!sends) {
      EXPECT_EQ(messages[0], failed(ConfigurationController::notOnDeviceWifi));
    }
  }
  // Declined: nothing is sent and nothing is said.
  confirmAnswer = false;
  wifi.reset();
  messages.clear();
  const qsizetype before = device.requestsTo("/resetfactory").size();
  ASSERT_TRUE(runTask(c.deleteConnectedDeviceViaWifi()));
  EXPECT_EQ(device.requestsTo("/resetfactory").size(), before);
  EXPECT_TRUE(messages.isEmpty());
}

// The same ping across a private link to a device inside a network
// namespace of the test, as the LAN tests reach theirs.
class ConfigurationNamespaceTest : public ConfigurationWorld {
protected:
  static constexpr quint16 devicePort = 8080;
  void SetUp() override {
    ConfigurationWorld::SetUp();
    if (!ns.ok()) GTEST_SKIP() << "no network namespace: " << ns.error().toStdString();
    QString failure;
    const QHostAddress address = ns.deviceAddress();
    thread = ns.startThread(
        [this, address] {
          device = new FakeLanDevice(QStringLiteral("k"), QStringLiteral("c2VjcmV0"));
          device->setUnsignedPath("/ping");
          listening = device->listen(address, devicePort);
        },
        &failure);
    ASSERT_TRUE(thread) << failure.toStdString();
    ASSERT_TRUE(listening);
    host = address.toString() + QStringLiteral(":%1").arg(devicePort);
  }
  void TearDown() override {
    controller.reset();
    if (thread) {
      if (device) QMetaObject::invokeMethod(device, [d = device] { delete d; }, Qt::BlockingQueuedConnection);
      thread->quit();
      thread->wait();
    }
    ConfigurationWorld::TearDown();
  }
  LanNamespace ns;
  std::unique_ptr<QThread> thread;
  FakeLanDevice* device = nullptr;
  bool listening = false;
  QString host;
};

TEST_F(ConfigurationNamespaceTest, TheDeviceAtItsPrivateAddressIsPingedAndNoForgedAddressIsAsked) {
  device->setAnswer(FakeLanDevice::Answer::reply, 200, "pong");
  QJsonArray strips;
  int i = 0;
  for (const QString& a : {host, "evil@" + host, host + "/x?", host + "#y", QStringLiteral("8.8.8.8")})
    strips.append(QJsonObject{{"deviceId", QStringLiteral("d%1").arg(i++)}, {"isActive", true}, {"localIP", a}});
  serve("/extension/getByUserId", "extensions", strips);
  ConfigurationController& c = loaded();
  ASSERT_TRUE(driveUntil(clock, [&] { return c.pingPasses() > 0 && !c.isPinging(); }, kDriveLimitMs, Millis(20)));
  EXPECT_TRUE(c.pingResults().value("d0"));
  for (const char* id : {"d1", "d2", "d3", "d4"}) EXPECT_FALSE(c.pingResults().value(id, true)) << id;
  const auto got = device->requests();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].path, "/ping");
  EXPECT_FALSE(got[0].headers.contains("x-halvix-auth"));

  // A redirecting device counts as not answering.
  device->setAnswer(FakeLanDevice::Answer::reply, 307);
  const int passes = c.pingPasses();
  taskResult(c.pingAll(), Millis(10000));
  EXPECT_EQ(c.pingPasses(), passes + 1);
  EXPECT_FALSE(c.pingResults().value("d0"));
}

}  // namespace
