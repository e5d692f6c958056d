// Provisioning over the set-up hotspot against a fake device on loopback, on
// the fake clock: the attempts, the config's bytes, where the page leaves to,
// the cancel, and the guard-rails around the secrets it carries.

#include "add_device/fake_hotspot_device.h"
#include "support/test_world.h"

#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/pending_device_registration_store.h"
#include "features/devices/domain/hotspot_setup.h"
#include "features/devices/presentation/controller/add_device_provision_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QTest>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs AddDeviceProvisionController without its page: the ports it is given write routes, pops and
// messages into the fixture, and the fake device and backend record what they receive. A test sets
// the answers, launches run through start, and lets drive move the fake clock while real sockets
// get time to work. It then reads the recorded state. Log lines collect in one static list shared
// by the whole process, so a test that reads it has to clear it first.
QStringList& capturedLog() {
  static QStringList lines;
  return lines;
}

// Qt takes a plain function pointer as message handler, which can't carry captured state; that is
// why the lines go to a static list.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text) { capturedLog().append(text); }

// Inside the test's own network namespace the device sits where a real one
// does, port 80 of the hotspot address; elsewhere on a free loopback port.
bool inHotspotNamespace() { return qEnvironmentVariableIsSet("HALVIX_NETNS"); }

class ProvisioningTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    ASSERT_TRUE(device.listening()) << device.address().toStdString();
    backend.on("DELETE", "/extension/delete", FakeReply::json(QJsonObject{{"success", true}}));
    backend.on("DELETE", "/Curtain/delete", FakeReply::json(QJsonObject{{"success", true}}));
  }

  // The two secrets are distinctive strings, so a search of the log or breadcrumbs for them can't
  // match by accident.
  ProvisionArguments args(const QString& type) const {
    ProvisionArguments a;
    a.deviceId = QStringLiteral("dev-1");
    a.deviceToken = QStringLiteral("tok-secret-1");
    a.deviceName = QStringLiteral("Desk strip");
    a.deviceType = type;
    a.wifiSsid = QStringLiteral("Home");
    a.wifiPass = QStringLiteral("pw-secret-1");
    a.localIp = device.address();
    return a;
  }

  // Without a second argument the network name is unknown, a case in which the secrets may be
  // posted. Tests that are not about the network rely on this.
  std::unique_ptr<AddDeviceProvisionController> page(const QString& type,
                                                     std::optional<QString> wifi = std::nullopt) {
    AddDeviceProvisionPorts ports;
    // This lambda is itself a coroutine and reads wifi from its closure, so the closure has to
    // outlive the task it returns.
    ports.wifiName = [wifi]() -> QCoro::Task<std::optional<QString>> { co_return wifi; };
    ports.pushAboveDashboard = [this](QString route, QVariantMap arguments) {
      left = route;
      leftWith = arguments;
    };
    ports.goDashboard = [this] { left = QStringLiteral("/dashboard"); };
    ports.pop = [this] { ++pops; };
    ports.showMessage = [this](QString text) { snacks.append(text); };
    // The arguments pass through toRoute, so the controller reads them from a map as it would
    // after a navigation.
    return std::make_unique<AddDeviceProvisionController>(args(type).toRoute(), std::move(ports));
  }

  void remember() {
    taskResult(PendingDeviceRegistrationStore::remember({"u1", "Extension", "dev-1", "tok-secret-1", clock.nowUtc()}));
  }
  bool pending() { return taskResult(PendingDeviceRegistrationStore::read()).has_value(); }

  // Moves the fake clock by `step` and gives the loopback a real moment.
  bool drive(const std::function<bool()>& done, Millis step = Millis(10), int limitMs = 30000) {
    // The limit counts real time, since the fake clock moves as fast as the loop turns. At the
    // default step, 5000 fake milliseconds take 500 turns.
    QElapsedTimer real;
    real.start();
    while (!done()) {
      if (real.elapsed() > limitMs) return false;
      clock.advance(step);
      // Runs the event loop so that socket traffic is handled between two steps of the clock.
      // Without it the deadlines would pass before an answer could arrive.
      QTest::qWait(1);
    }
    return true;
  }
  std::shared_ptr<bool> start(AddDeviceProvisionController& c) {
    auto finished = std::make_shared<bool>(false);
    // The flag is shared because the coroutine can outlast this call: start returns while run is
    // still waiting, and the task handle goes out of scope with it. The controller is passed as a
    // bare pointer, so it must stay alive until the run has ended or been cancelled.
    auto run = [](AddDeviceProvisionController* p, std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await p->run();
      *done = true;
    };
    auto task = run(&c, finished);
    return finished;
  }

  // Port 0 lets the system pick a free port on loopback. The device is built before SetUp runs,
  // which is why SetUp can already ask whether it is listening.
  FakeHotspotDevice device{inHotspotNamespace() ? QHostAddress(QStringLiteral("192.168.4.1")) : QHostAddress::LocalHost,
                           quint16(inHotspotNamespace() ? 80 : 0)};
  std::optional<QString> left;
  QVariantMap leftWith;
  int pops = 0;
  QStringList snacks;
};

}  // namespace

TEST_F(ProvisioningTest, AKindWithoutPingIsConfiguredWithinFiveSecondsAndGoesToTheDashboard) {
  remember();
  if (inHotspotNamespace()) {
    EXPECT_EQ(device.address(), "192.168.4.1") << "the default address, port 80";
  }
  // The ping stays unanswered for the whole test, yet the config has to go out within the first
  // attempt. For this kind a ping is tried but is no condition.
  device.on("GET", "/ping", HotspotAnswer::silence());
  device.on("POST", "/config", HotspotAnswer::text("saved"));
  auto p = page("Curtain");
  const qint64 started = clock.monotonicMs();
  auto done = start(*p);
  ASSERT_TRUE(drive([&] { return *done; }));
  EXPECT_EQ(left, "/dashboard");
  EXPECT_EQ(p->attempt(), 1);
  EXPECT_LE(clock.monotonicMs() - started, 5000);
  EXPECT_EQ(snacks, QStringList{"Device configured successfully."});
  EXPECT_FALSE(pending()) << "success clears the pending registration";

  const auto posted = device.requestsTo("/config");
  ASSERT_EQ(posted.size(), 1);
  // The first comparison ties the post to configDocument, the second to fixed bytes. A change to
  // the document's layout would pass the first and be caught by the second.
  EXPECT_EQ(posted[0].body, HotspotSetup::configDocument(args("Curtain")));
  EXPECT_EQ(posted[0].body,
            QByteArray(R"({"wifiSSID":"Home","wifiPassword":"pw-secret-1","password":"pw-secret-1",)"
                       R"("deviceName":"Desk strip","deviceId":"dev-1","deviceToken":"tok-secret-1",)"
                       R"("deviceType":"curtain","DeviceType":"Curtain","Token":"tok-secret-1"})"));
  EXPECT_EQ(posted[0].header("Content-Type"), "application/json");
}

TEST_F(ProvisioningTest, AStripIsProbedUntilItCountsThenConfiguredAndSentToItsSockets) {
  // "4 sockets" is a successful answer but holds no readable count, so the strip keeps being
  // probed and no config goes out.
  device.on("GET", "/socket-count", HotspotAnswer::text("4 sockets"));
  device.on("POST", "/config", HotspotAnswer::text("ok"));
  auto p = page("Extension");
  auto done = start(*p);
  // The third attempt shows that two have already ended without a count, so the empty config list
  // below is not just a matter of asking too early.
  ASSERT_TRUE(drive([&] { return p->attempt() >= 3; }));
  EXPECT_TRUE(device.requestsTo("/config").isEmpty()) << "a strip without a count is not ready";

  // The answer changes while the run is going. The nested text "4" is read as a number and reaches
  // the socket page as the integer 4 in expectedSocketCount.
  device.on("GET", "/socket-count", HotspotAnswer::text(R"({"data": {"socketCount": "4"}})"));
  ASSERT_TRUE(drive([&] { return *done; }));
  EXPECT_EQ(device.requestsTo("/config").size(), 1);
  EXPECT_TRUE(device.requestsTo("/ping").isEmpty());
  EXPECT_EQ(left, "/dashboard/socket/add");
  EXPECT_EQ(leftWith, (QVariantMap{{"extensionId", "dev-1"}, {"deviceName", "Desk strip"},
                                   {"expectedSocketCount", 4}}));
}

TEST_F(ProvisioningTest, AThousandSilentAttemptsEndInNotFoundAndRetryStartsAgain) {
  device.on("GET", "/ping", HotspotAnswer::silence());
  device.on("POST", "/config", HotspotAnswer::silence());
  auto p = page("Curtain");
  auto done = start(*p);
  // Steps of 700 ms carry the clock through the silent waits of a thousand attempts in far fewer
  // turns than the default 10 ms would. The real time limit is raised to 200 seconds to match.
  ASSERT_TRUE(drive([&] { return *done; }, Millis(700), 200000));
  EXPECT_EQ(p->attempt(), 1000);
  // The first 26 characters are exactly this sentence; what follows it in the message is left
  // open.
  EXPECT_EQ(p->error().value_or(QString()).left(26), "Could not find the device.");
  EXPECT_FALSE(left);

  device.on("GET", "/ping", HotspotAnswer::text("OK"));
  device.on("POST", "/config", HotspotAnswer::text("ok"));
  auto again = start(*p);
  // Checked before the clock moves: the old error has to be gone as soon as the retry starts, not
  // when it succeeds. The attempt counter restarts too, so success comes at attempt 1 and not
  // 1001.
  EXPECT_FALSE(p->error());
  ASSERT_TRUE(drive([&] { return *again; }));
  EXPECT_EQ(p->attempt(), 1);
  EXPECT_EQ(left, "/dashboard");
}

TEST_F(ProvisioningTest, ARedirectIsNotFollowedAndNoCookieOrAuthorizationIsSent) {
  FakeHotspotDevice elsewhere;
  ASSERT_TRUE(elsewhere.listening());
  elsewhere.on("POST", "/steal", HotspotAnswer::text("ok"));
  // The planted cookie would come back on later requests if the client kept cookies, and the check
  // over the recorded requests below would see it.
  device.on("GET", "/ping", HotspotAnswer::text("true").withHeader("Set-Cookie", "sid=planted; Path=/"));
  device.on("POST", "/config",
            HotspotAnswer::redirect("http://" + elsewhere.address().toUtf8() + "/steal"));
  auto p = page("Curtain");
  auto done = start(*p);
  // Three posts show that a redirect counts as a failed attempt and is tried again at the same
  // address. Such a run would go on for a long time, so the test cancels it before reading the
  // records.
  ASSERT_TRUE(drive([&] { return device.requestsTo("/config").size() >= 3; }));
  taskResult(p->cancel());
  EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the body is never re-posted elsewhere";
  for (const HotspotRequest& r : device.requests()) {
    EXPECT_FALSE(r.hasHeader("Cookie")) << r.path.constData();
    EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.constData();
  }
}

TEST_F(ProvisioningTest, TheDesktopProxyIsNeverUsed) {
  // Qt never proxies loopback, so only a device at a private address shows it.
  if (!inHotspotNamespace()) GTEST_SKIP() << "needs the hotspot address in a network namespace of its own (root)";
  EXPECT_EQ(device.address(), "192.168.4.1");
  FakeHotspotDevice proxy;
  ASSERT_TRUE(proxy.listening());
  const QByteArray proxyUrl = "http://" + proxy.address().toUtf8();
  qputenv("http_proxy", proxyUrl);
  qputenv("HTTP_PROXY", proxyUrl);
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  device.on("GET", "/ping", HotspotAnswer::text("ok"));
  device.on("POST", "/config", HotspotAnswer::text("ok"));
  auto p = page("Curtain");
  auto done = start(*p);
  // The result is kept and asserted only after the proxy settings are undone, because a failed
  // ASSERT returns at once and would leave them set for later tests in the process.
  const bool finished = drive([&] { return *done; });
  QNetworkProxyFactory::setUseSystemConfiguration(false);
  qunsetenv("http_proxy");
  qunsetenv("HTTP_PROXY");
  ASSERT_TRUE(finished);
  EXPECT_TRUE(proxy.requests().isEmpty());
  EXPECT_EQ(device.requestsTo("/config").size(), 1);
}

TEST_F(ProvisioningTest, SecretsArePostedOnlyOnTheHotspotOrAnUnknownNetwork) {
  struct Case {
    std::optional<QString> wifi;
    bool posts;
  };
  for (const Case& c : {Case{QStringLiteral("Office"), false}, Case{QStringLiteral("HALVIX-1234"), true},
                        Case{std::nullopt, true}}) {
    // A device of its own for each row, so posts from one network can't be counted for the next.
    FakeHotspotDevice here;
    ASSERT_TRUE(here.listening());
    here.on("GET", "/ping", HotspotAnswer::text("ok"));
    here.on("POST", "/config", HotspotAnswer::text("ok"));
    AddDeviceProvisionPorts ports;
    ports.wifiName = [c]() -> QCoro::Task<std::optional<QString>> { co_return c.wifi; };
    ProvisionArguments a = args("Curtain");
    a.localIp = here.address();
    AddDeviceProvisionController p(a.toRoute(), std::move(ports));
    auto done = start(p);
    // On "Office" the config is held back and the run doesn't finish, so five attempts serve as
    // its end. The other two rows finish by themselves.
    ASSERT_TRUE(drive([&] { return *done || p.attempt() >= 5; }));
    EXPECT_EQ(!here.requestsTo("/config").isEmpty(), c.posts) << c.wifi.value_or("none").toStdString();
    // The ping went out on all three networks, so an empty config list means the post was held
    // back and not that the device was out of reach.
    EXPECT_FALSE(here.requestsTo("/ping").isEmpty());
    if (!*done) {
      // The unfinished run still uses p and here, both local to this turn of the loop, so it is
      // ended before they are destroyed.
      taskResult(p.cancel());
    }
  }
}

TEST_F(ProvisioningTest, CancelClosesTheHeldConfigAtOnceAndDeletesTheRegistrationOnce) {
  remember();
  device.on("GET", "/ping", HotspotAnswer::text("ok"));
  device.on("POST", "/config", HotspotAnswer::silence());
  backend.on("DELETE", "/extension/delete", FakeReply::json(QJsonObject{{"success", false}}));
  auto p = page("Extension");
  // A strip is probed by its socket count, so this answer is what lets the run reach the silent
  // config post.
  device.on("GET", "/socket-count", HotspotAnswer::text("2"));
  auto done = start(*p);
  ASSERT_TRUE(drive([&] { return device.held() == 1; }));

  // From here qWaitFor runs the event loop without moving the fake clock, so no deadline can pass.
  // A connection that closes now was closed by the cancel.
  const qint64 before = clock.monotonicMs();
  const Started<bool> first = startVoid(p->cancel());
  // A second cancel before the first has ended must add nothing: the checks below expect one pop
  // and one delete.
  const Started<bool> second = startVoid(p->cancel());
  EXPECT_TRUE(p->cancelling());
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.heldClosedByClient() == 1; }, 3000))
      << "the post stops when the user leaves";
  EXPECT_EQ(clock.monotonicMs(), before) << "at once, not at its deadline";
  ASSERT_TRUE(QTest::qWaitFor([&] { return pops == 1; }, 5000));
  const auto deletes = backend.requestsTo("/extension/delete");
  ASSERT_EQ(deletes.size(), 1);
  EXPECT_EQ(deletes[0].query.toString(), "deviceId=dev-1");
  EXPECT_TRUE(pending()) << "a refused delete keeps the registration for the next try to replace";
  EXPECT_FALSE(left);

  backend.on("DELETE", "/extension/delete", FakeReply::json(QJsonObject{{"success", true}}));
  // This controller is cancelled without having been run, which is enough to delete the
  // registration once the backend agrees.
  auto other = page("Extension");
  taskResult(other->cancel());
  EXPECT_FALSE(pending());
}

TEST_F(ProvisioningTest, NeitherPasswordNorTokenReachesTheLogOrTheBreadcrumbs) {
  capturedLog().clear();
  QtMessageHandler previous = qInstallMessageHandler(captureMessage);
  qputenv("QT_LOGGING_RULES", "*.debug=true");

  // The map carries both secrets in full, so the two observers below get exactly what a real push
  // would hand them.
  const QVariantMap handedOver = args("Extension").toRoute();
  Route route(RouteSettings{QStringLiteral("/dashboard/adddevice/provision"), handedOver},
              [](Route&) { return nullptr; });
  LoggingNavigatorObserver().didPush(route, nullptr);
  CrashReportNavigatorObserver().didPush(route, nullptr);

  device.on("GET", "/socket-count", HotspotAnswer::text("4"));
  device.on("POST", "/config", HotspotAnswer::text("ok"));
  auto p = page("Extension");
  auto done = start(*p);
  const bool finished = drive([&] { return *done; });
  // The handler is put back before the ASSERT, which may return early and would otherwise leave
  // later output going to the list.
  qInstallMessageHandler(previous);
  qunsetenv("QT_LOGGING_RULES");
  ASSERT_TRUE(finished);

  const QString log = capturedLog().join(u'\n');
  // Shows that the log was captured at all; without this the search for the secrets would also
  // pass on an empty list. The breadcrumbs get the same check below.
  EXPECT_TRUE(log.contains("[Nav] push /dashboard/adddevice/provision")) << log.toStdString();
  QString crumbs;
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
    crumbs += b.message + u' ' + b.category + u' ' + variantText(b.data) + u'\n';
  EXPECT_TRUE(crumbs.contains("/dashboard/adddevice/provision")) << crumbs.toStdString();
  for (const char* secret : {"pw-secret-1", "tok-secret-1"}) {
    EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
    EXPECT_FALSE(crumbs.contains(QLatin1String(secret))) << secret;
  }
}
