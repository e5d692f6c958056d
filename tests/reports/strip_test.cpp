// The power strip page against a fake strip on loopback (and once at a
// private address inside a network namespace): the socket table, the
// commands byte for byte, which toggles win, and the addresses refused.

#include "dashboard_widgets/widget_world.h"

#include "support/fake_lan_device.h"
#include "support/lan_namespace.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/extension/domain/strip_socket.h"
#include "features/extension/presentation/controller/extension_detail_controller.h"
#include "features/extension/presentation/screens/extension_detail_screen.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

namespace {

QJsonObject stripObj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

const QByteArray kThreeSockets =
    R"([{"socketId":"1","socketName":"Socket 1","name":"Lamp","status":true,"pin":12},)"
    R"({"socketId":"2","socketName":"Socket 2","status":false,"pin":13},)"
    R"({"id":"3","name":"Heater","status":false}])";

TEST(StripSocketTable, ReadsEachEntryByItsPosition) {
  const StripSocket empty = StripSocket::fromMap({}, 0);
  EXPECT_EQ(empty, (StripSocket{"1", "Socket 1", "", false, 1}));
  const StripSocket blank = StripSocket::fromMap(stripObj(R"({"socketName":"  ","name":"Desk lamp"})"), 2);
  EXPECT_EQ(blank.title(), "Desk lamp");
  EXPECT_EQ(blank.socketName, "Socket 3");
  EXPECT_EQ(StripSocket::fromMap(stripObj(R"({"name":"null"})"), 4).title(), "Socket 5");
  EXPECT_FALSE(StripSocket::fromMap(stripObj(R"({"status":"true"})"), 0).status);
  EXPECT_TRUE(StripSocket::fromMap(stripObj(R"({"status":null,"isOn":true})"), 0).status);
  EXPECT_EQ(StripSocket::fromMap(stripObj(R"({"id":7,"pinNumber":4})"), 0).socketId, "7");
  EXPECT_EQ(StripSocket::fromMap(stripObj(R"({"pinNumber":4})"), 0).pin, 4);
  for (const char* pin : {R"({"pin":1.5})", R"({"pin":"3"})", R"({"pinNumber":true})"})
    EXPECT_THROW(StripSocket::fromMap(stripObj(pin), 0), StripAnswerError) << pin;
  for (const char* body : {"{}", "[1]", "not json", "[{},\"x\"]"})
    EXPECT_THROW(StripSocket::listFrom(body), StripAnswerError) << body;
  EXPECT_EQ(StripSocket::listFrom(kThreeSockets).size(), 3);
  // The command in the strip's order, byte for byte.
  EXPECT_EQ(StripSocket::listFrom(kThreeSockets)[1].statusBody(true),
            QByteArray(R"({"socketId":"2","socketName":"Socket 2","pinNumber":13,"status":true})"));
}

TEST(StripAddress, OnlyAPrivateHostAndPortIsAsked) {
  for (const char* bad : {"", "a@b", "h/x", "h?x", "h#x", "http://h", "8.8.8.8", "example.com", "192.168.1.5:0",
                          "192.168.1.5:70000", "user@192.168.1.5"})
    EXPECT_FALSE(ExtensionDetailController::stripUrl(QLatin1String(bad), "/socket")) << bad;
  EXPECT_EQ(ExtensionDetailController::stripUrl("192.168.1.5:8080", "/status")->toString(), "http://192.168.1.5:8080/status");
  EXPECT_EQ(ExtensionDetailController::stripUrl("strip.local", "/socket")->toString(), "http://strip.local/socket");
}

class StripTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    device = std::make_unique<FakeLanDevice>("k", "cHNr");
    ASSERT_TRUE(device->listen());
    address = QStringLiteral("127.0.0.1:%1").arg(device->port());
    device->setPathAnswer("/socket", FakeLanDevice::Answer::reply, 200, kThreeSockets);
    device->setPathAnswer("/status", FakeLanDevice::Answer::reply, 200, "{}");
  }
  void TearDown() override {
    page.reset();
    device.reset();
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }
  void start(ExtensionDetailController& c) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
      co_await c.init();
      done = true;
    };
    fireAndForget(run(), "test.strip");
    ASSERT_TRUE(driveUntil([&] { return done; }));
  }
  // Runs a toggle in the background; true once it ended.
  std::shared_ptr<bool> toggle(ExtensionDetailController& c, int index, bool on) {
    auto done = std::make_shared<bool>(false);
    auto run = [](ExtensionDetailController* c, int index, bool on, std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await c->toggle(index, on);
      *done = true;
    };
    fireAndForget(run(&c, index, on, done), "test.toggle");
    return done;
  }
  QList<FakeLanDevice::Request> to(const QByteArray& path) const {
    QList<FakeLanDevice::Request> out;
    for (const auto& r : device->requests())
      if (r.path == path) out.append(r);
    return out;
  }

  std::unique_ptr<FakeLanDevice> device;
  QString address;
  std::unique_ptr<QWidget> page;
};

TEST_F(StripTest, ListsTheSocketsAndSendsTheCommandUnsignedWithoutCookies) {
  ExtensionDetailController c(QVariantMap{{"deviceId", "x1"}, {"localIP", address}, {"deviceName", "  Desk  "}});
  start(c);
  ASSERT_FALSE(c.error()) << int(*c.error());
  ASSERT_EQ(c.sockets().size(), 3);
  EXPECT_EQ(c.displayName(), "Desk");
  const auto list = to("/socket");
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].method, "GET");
  EXPECT_TRUE(list[0].body.isEmpty());
  EXPECT_FALSE(list[0].headers.contains("content-type"));

  const auto done = toggle(c, 1, true);
  EXPECT_TRUE(c.sockets()[1].status);  // at once
  ASSERT_TRUE(driveUntil([&] { return *done; }));
  EXPECT_TRUE(c.sockets()[1].status);
  const auto status = to("/status");
  ASSERT_EQ(status.size(), 1);
  EXPECT_EQ(status[0].method, "POST");
  EXPECT_EQ(status[0].body, QByteArray(R"({"socketId":"2","socketName":"Socket 2","pinNumber":13,"status":true})"));
  EXPECT_EQ(status[0].headers.value("content-type"), "application/json");
  EXPECT_FALSE(status[0].headers.contains("x-halvix-auth"));
  EXPECT_FALSE(status[0].headers.contains("cookie"));
  EXPECT_FALSE(status[0].headers.contains("authorization"));
}

TEST_F(StripTest, AFailedToggleGoesBackUnlessALaterOneWasSent) {
  ExtensionDetailController c(QVariantMap{{"localIP", address}});
  start(c);
  ASSERT_EQ(c.sockets().size(), 3);
  // 500 and silence both put the switch back; silence after 5 s of app time.
  device->setPathAnswer("/status", FakeLanDevice::Answer::reply, 500, "{}");
  auto done = toggle(c, 1, true);
  ASSERT_TRUE(driveUntil([&] { return *done; }));
  EXPECT_FALSE(c.sockets()[1].status);
  device->setPathAnswer("/status", FakeLanDevice::Answer::silence);
  done = toggle(c, 1, true);
  clock.advance(Millis(4900));
  QCoreApplication::processEvents();
  EXPECT_FALSE(*done);
  EXPECT_TRUE(c.sockets()[1].status);
  ASSERT_TRUE(driveUntil([&] { return *done; }));
  EXPECT_FALSE(c.sockets()[1].status);

  // An earlier toggle that fails after a later one succeeded leaves the switch alone.
  auto earlier = toggle(c, 2, true);  // silent: fails after 5 s
  ASSERT_TRUE(driveUntil([&] { return to("/status").size() == 3; }));
  device->setPathAnswer("/status", FakeLanDevice::Answer::reply, 200, "{}");
  auto later = toggle(c, 2, false);
  ASSERT_TRUE(driveUntil([&] { return *later; }));
  EXPECT_FALSE(c.sockets()[2].status);
  ASSERT_TRUE(driveUntil([&] { return *earlier; }));
  EXPECT_FALSE(c.sockets()[2].status);
}

TEST_F(StripTest, RefusedAddressesAndRedirectsGoNowhere) {
  for (const char* bad : {"", "a@b", "h/x", "h?x", "http://h", "93.184.216.34"}) {
    ExtensionDetailController c(QVariantMap{{"localIP", QLatin1String(bad)}});
    start(c);
    EXPECT_TRUE(c.error()) << bad;
    EXPECT_TRUE(c.sockets().isEmpty());
  }
  EXPECT_TRUE(device->requests().isEmpty());

  // A redirect is not followed: its empty body is no socket list.
  device->setPathAnswer("/socket", FakeLanDevice::Answer::reply, 302, "",
                        {{"Location", QStringLiteral("http://%1/elsewhere").arg(address).toUtf8()}});
  ExtensionDetailController c(QVariantMap{{"localIP", address}});
  start(c);
  EXPECT_TRUE(c.error());
  EXPECT_EQ(device->requests().size(), 1);
}

TEST_F(StripTest, TheAddressAndNameComeFromTheDeviceRecords) {
  backend.on("GET", "/extension/getByUserId",
             ok(QJsonObject{{"extensions", QJsonArray{QJsonObject{{"deviceId", "x1"}, {"deviceName", "Office"}, {"localIP", address}},
                                                      QJsonObject{{"deviceId", "x2"}, {"deviceName", "No address"}}}}}));
  auto* s = new ExtensionDetailScreen(QVariantMap{{"deviceId", "x1"}});
  page.reset(s);
  s->resize(520, 520);
  s->show();
  ASSERT_TRUE(driveUntil([&] { return !s->controller()->loading(); }));
  settle();
  EXPECT_EQ(s->controller()->localIP(), address);
  EXPECT_EQ(s->scaffold()->pageTitle(), "Office");
  auto* sw = page->findChild<HalvixSwitch*>("strip-socket-3");
  ASSERT_TRUE(sw);
  EXPECT_FALSE(sw->value());
  sw->tap();
  ASSERT_TRUE(driveUntil([&] { return to("/status").size() == 1; }));
  EXPECT_TRUE(s->controller()->sockets()[2].status);
  settle();
  const QDir dir = shotDir("reports");
  for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
    setLook(mode);
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("strip_%1.png").arg(suffix))));
  }
  setLook(HalvixThemeMode::light, "ar");
  page->setLayoutDirection(Qt::RightToLeft);
  settle();
  EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("strip_ar.png"))));
  page->setLayoutDirection(Qt::LeftToRight);
  setLook(HalvixThemeMode::light, "en");

  // No record, or one without an address: the connection error, nothing asked.
  for (const char* id : {"x2", "x9"}) {
    ExtensionDetailController c(QVariantMap{{"deviceId", QLatin1String(id)}});
    start(c);
    EXPECT_TRUE(c.error()) << id;
  }
  EXPECT_EQ(to("/socket").size(), 1);
}

TEST_F(StripTest, AStripAtAPrivateAddressInANamespace) {
  LanNamespace ns;
  ASSERT_TRUE(ns.ok()) << ns.error().toStdString();
  FakeLanDevice* inside = nullptr;
  bool listening = false;
  QString failure;
  const QHostAddress at = ns.deviceAddress();
  auto thread = ns.startThread(
      [&] {
        inside = new FakeLanDevice("k", "cHNr");
        listening = inside->listen(at, 8080);
        inside->setPathAnswer("/socket", FakeLanDevice::Answer::reply, 200, kThreeSockets);
        inside->setPathAnswer("/status", FakeLanDevice::Answer::reply, 204);
      },
      &failure);
  ASSERT_TRUE(thread) << failure.toStdString();
  ASSERT_TRUE(listening);
  ExtensionDetailController c(QVariantMap{{"localIP", at.toString() + ":8080"}});
  start(c);
  EXPECT_FALSE(c.error());
  EXPECT_EQ(c.sockets().size(), 3);
  const auto done = toggle(c, 0, false);
  ASSERT_TRUE(driveUntil([&] { return *done; }));
  EXPECT_FALSE(c.sockets()[0].status);
  EXPECT_EQ(inside->requests().size(), 2);
  QMetaObject::invokeMethod(inside, [d = inside] { delete d; }, Qt::BlockingQueuedConnection);
  thread->quit();
  thread->wait();
}

}  // namespace
