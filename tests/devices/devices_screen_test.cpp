// The Devices tab end to end: the TLS fake backend, a real broker and a fake
// LAN device on loopback, the real widget driven by clicks, timers on the
// fake clock. Shots go to shots/devices/.

#include "lan/lan_world.h"

#include "support/fake_lan_device.h"
#include "support/fake_network_links.h"
#include "support/mqtt_broker.h"
#include "support/contrast.h"
#include "support/recording_presenter.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/locale_controller.h"
#include "core/services/lan/offline_queue.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/hv_connection_banner.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/controller/devices_controller.h"
#include "features/devices/presentation/screens/devices_screen.h"
#include "features/devices/presentation/widgets/device_list_model.h"
#include "features/devices/presentation/widgets/device_strip_delegate.h"
#include "features/devices/presentation/widgets/device_strip_list.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/nav.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Drives the real Devices screen by mouse and keyboard and checks what reaches the backend, the
// broker and the LAN device, and what the user sees. The JSON helpers build the backend's device
// list; open() shows the screen and waits for the first load and, unless told not to, for the
// broker connection. Network traffic runs in real time while timeouts and animations follow the
// fake clock, so tests use QTest::qWaitFor for the first and clock.advance for the second. Locale
// and theme are process-wide, so a test that changes them puts them back.
QJsonObject socketJson(const QString& id, const QString& name, bool on, const QString& icon = {}) {
  QJsonObject s{{"id", id}, {"name", name}, {"status", on}};
  if (!icon.isEmpty()) s.insert("icon", icon);
  return s;
}

// An empty address leaves the localIP key out, which gives the strip no route over the LAN.
QJsonObject stripJson(const QString& id, const QString& name, bool alive, const QString& localIp = {},
                      QJsonArray sockets = {}) {
  QJsonObject o{{"deviceId", id}, {"deviceName", name}, {"isAlive", alive}, {"sockets", sockets}};
  if (!localIp.isEmpty()) o.insert("localIP", localIp);
  return o;
}

// Sockets 0 and 3 are on, 1 and 2 off, and the third has no name. Tests lean on these places:
// index 1 is the off switch they click, and two on is the starting count.
QJsonArray fourSockets() {
  return {socketJson("1", "Lamp", true, "icon_default_lamp"), socketJson("2", "Heater", false),
          socketJson("3", "", false), socketJson("4", "Router", true)};
}

// The list sits under data.extensions; tests put other values there to make a malformed reply.
FakeReply listReply(const QJsonArray& strips) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", strips}}}});
}

}  // namespace

class DevicesScreenTest : public LanWorld {
protected:
  // Points the app's settings at the test's own broker, which is a member and so is built before
  // SetUp runs.
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }

  void SetUp() override {
    LanWorld::SetUp();
    signIn("u1", "token-1");
    // The same key id and key go to the fake device below, so its signature check can pass.
    storeCredential("u1", lanTestKeyId, lanTestKey);
    // snacks records notices instead of showing them, and texts() reads them back.
    HalvixOverlayPresenter::setInstance(&snacks);
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    device = std::make_unique<FakeLanDevice>(lanTestKeyId, lanTestKey);
    ASSERT_TRUE(device->listen());
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    window->show();
  }
  void TearDown() override {
    // The screen is a child of the window and goes first; were the window deleted first, it would
    // delete the screen and leave this pointer to delete it again.
    screen.reset();
    // The messenger was built on the window, so it is taken away while the window still exists.
    MessageService::setMessenger(nullptr);
    window.reset();
    themeRoot.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    LanWorld::TearDown();
  }

  QString lanAddress() const { return QStringLiteral("127.0.0.1:%1").arg(device->port()); }

  // The screen inside the test window, its first load done.
  void open(bool waitForMqtt = true) {
    // The new screen is built before reset() deletes the old one. A test that opens a second time
    // calls screen.reset() first, so that two screens do not overlap.
    screen.reset(new DevicesScreen(window.get()));
    screen->setGeometry(window->rect());
    screen->show();
    // An ASSERT here ends open() but not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().loading(); }, 10000));
    if (waitForMqtt) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return controller().realtimeConnected(); }, 20000)) << broker.log().toStdString();
    }
    settle();
  }
  void settle() {
    // Four steps of 20 ms with events run in between let work queued by one step finish before the
    // next. A toggle's timeout also ages by these 80 ms.
    for (int i = 0; i < 4; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  // Theme steps run to their end, and the bare test window takes the page colour.
  void shoot(const QString& name) {
    // Moves the fake clock by a full second, which counts against a pending switch's 3 s.
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(100));
      QCoreApplication::processEvents();
    }
    QPalette p = window->palette();
    p.setColor(QPalette::Window, hv(window.get()).bg);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    EXPECT_TRUE(window->grab().save(shotPath(name)));
  }
  DevicesController& controller() const { return screen->controller(); }
  QListView* list() const { return screen->listView(); }
  const SocketModel& socketOf(int row, int i) const { return controller().extensions().at(row).sockets.at(i); }

  QPoint switchPoint(int row, int i) const {
    const QRect r = screen->stripRect(row);
    // socketSwitch gives the place as laid out left to right and visual() mirrors it for right to
    // left, so one helper serves both directions.
    return DeviceStripLayout::visual(list()->layoutDirection(), r, DeviceStripLayout::socketSwitch(r, i)).center();
  }
  void clickSwitch(int row, int i) {
    // An item view gets its mouse events on the viewport, and the switches are painted there, not
    // widgets of their own.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, switchPoint(row, i));
    QCoreApplication::processEvents();
  }
  QStringList texts() const { return snacks.texts(); }
  MqttTestClient& observer() {
    // Connects on first use, so a test with the broker stopped makes no connection.
    if (!m_observer) m_observer = std::make_unique<MqttTestClient>(broker.tcpUri(), "observer", "observer-pw");
    return *m_observer;
  }
  // The broker acknowledges the screen's subscription on its own time.
  bool deliverUntil(const QString& topic, const QByteArray& payload, const std::function<bool()>& seen) {
    // A message sent before the subscription stands can be missed, so it is sent again up to 50
    // times, 100 ms apart, about 5 s in all. The payload must therefore be harmless to repeat.
    for (int i = 0; i < 50; ++i) {
      observer().publish(topic, payload);
      if (QTest::qWaitFor(seen, 100)) return true;
    }
    return false;
  }
  QStringList ids() const {
    QStringList out;
    for (const auto& s : controller().extensions()) out.append(s.deviceId);
    return out;
  }
  QString shotPath(const QString& name) const {
    // HALVIX_SHOT_DIR chooses the folder; without it the shots go under the system's temporary
    // directory.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("devices"));
    QDir().mkpath(dir.path());
    return dir.filePath(name);
  }

  // Members are destroyed in reverse order, so the observer and the screen go before the broker.
  // The u1 and u2 entries must match the pairs that the tests pass to signIn.
  MqttBroker broker{{{"u1", "token-1"}, {"u2", "token-2"}, {"observer", "observer-pw"}}};
  FakeNetworkLinks links{{NetworkLink::wifi}};  // the machine's own links never move under the test
  RecordingPresenter snacks;
  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<FakeLanDevice> device;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<DevicesScreen> screen;
  std::unique_ptr<MqttTestClient> m_observer;
};

TEST_F(DevicesScreenTest, TheCachedListShowsFirstAndTheBackendsReplacesIt) {
  // The number and the strip without an id are dropped on reading, which leaves cached-1.
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(
                          DevicesController::cacheKey("u1"),
                          QJsonObject{{"extensions", QJsonArray{stripJson("cached-1", "Old strip", true), 7,
                                                                stripJson("", "no id", true)}}}))
                  .value_or(false));
  backend.on("GET", "/extension/getByUserId",
             listReply({stripJson("s1", "Desk", true, {}, fourSockets()), QJsonObject{{"deviceName", "no id"}}})
                 .after(Millis(1000)));
  // open() is not used because it waits for loading to end, and the state before that is what
  // counts here.
  screen.reset(new DevicesScreen(window.get()));
  screen->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ids() == QStringList{"cached-1"}; }, 5000));
  EXPECT_TRUE(controller().loading());
  EXPECT_FALSE(controller().showsSkeletons());
  // The reply is held for 1000 ms of fake time, so the request has to arrive before the clock
  // moves; otherwise the delay would start too late and loading would not end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requests().isEmpty(); }, 5000));
  clock.advance(Millis(1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().loading(); }, 5000));
  EXPECT_EQ(ids(), QStringList{"s1"});
  const auto sent = backend.requests();
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_EQ(sent.last().query.queryItemValue("userId"), "u1");

  // The fresh list is what the next visit starts from.
  const auto stored = runTask(AppDataCache::instance().readJson(DevicesController::cacheKey("u1")));
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->value("extensions").toArray().first().toObject().value("deviceId").toString(), "s1");
}

TEST_F(DevicesScreenTest, BadInputHasAClearOutcome) {
  struct Case {
    const char* what;
    QString cacheText;  // stored as it is
    FakeReply reply;
    QStringList ids;
    QStringList texts;
  };
  const QString okCache = QString::fromUtf8(
      QJsonDocument(QJsonObject{{"extensions", QJsonArray{stripJson("c1", "Cached", true)}}}).toJson());
  const std::vector<Case> cases = {
      {"cache not JSON: the backend's list", "{not json", listReply({stripJson("b1", "B", true)}), {"b1"}, {}},
      {"cache of another shape: the backend's list", R"({"extensions":{"a":1}})", listReply({stripJson("b1", "B", true)}),
       {"b1"}, {}},
      {"list not a list, nothing shown: said", {},
       FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", "many"}}}}), {},
       {"Failed to load devices"}},
      {"list not a list while the cache shows: silence", okCache,
       FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", 3}}}}), {"c1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old screen goes before its cache entry changes, so it cannot write to it or add a notice
    // during this row.
    screen.reset();
    snacks.shown.clear();
    // The full key is needed to store raw text such as "{not json", which writeJson, taking an
    // object, cannot produce.
    const QString key = runTask(AppDataCache::instance().fullKey(DevicesController::cacheKey("u1"))).value_or(QString());
    ASSERT_FALSE(key.isEmpty());
    // Without a cache text the entry is removed, so nothing from the previous row is shown.
    if (c.cacheText.isEmpty())
      Preferences::instance().remove(key);
    else
      Preferences::instance().setString(key, c.cacheText);
    backend.on("GET", "/extension/getByUserId", c.reply);
    ASSERT_NO_FATAL_FAILURE(open(false));
    EXPECT_EQ(ids(), c.ids);
    EXPECT_EQ(texts(), c.texts);
    EXPECT_EQ(controller().showsEmptyState(), c.ids.isEmpty());
  }
}

TEST_F(DevicesScreenTest, ACloudSwitchWaitsForTheDevicesWord) {
  backend.on("GET", "/extension/getByUserId",
             listReply({stripJson("s1", "Desk", true, {}, fourSockets()), stripJson("s2", "Shelf", true, {}, fourSockets())}));
  ASSERT_NO_FATAL_FAILURE(open());
  observer().subscribe("halvix/u/u1/cmd/#");
  QSignalSpy repaints(screen->model(), &QAbstractItemModel::dataChanged);

  clickSwitch(0, 1);  // Heater, off: asks for on
  const auto sent = observer().waitForMessage("halvix/u/u1/cmd/s1/socket");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->payload, QByteArray(R"({"deviceId":"s1","socketId":"2","status":true})"));
  EXPECT_EQ(sent->qos, 1);
  EXPECT_TRUE(controller().isPending("s1", "2"));
  // The model keeps the old state until the device answers; the asked state lives in the pending
  // entry.
  EXPECT_FALSE(socketOf(0, 1).status);
  // Lamp and Router are on and Heater is asked for, which makes three.
  EXPECT_EQ(controller().onCount(0), 3);  // counted as asked
  // The spinner takes the switch's place: a click there does nothing.
  clickSwitch(0, 1);
  clock.advance(Millis(500));
  EXPECT_EQ(observer().messages().size(), 1);

  // Another strip's message repaints that strip only; case counts in ids.
  repaints.clear();
  ASSERT_TRUE(deliverUntil("halvix/u/u1/device/s2/alive", R"({"status":false})",
                           [&] { return !controller().extensions().at(1).isAlive; }));
  ASSERT_FALSE(repaints.isEmpty());
  // Every repaint must begin and end at row 1, so the pending strip in row 0 is left alone.
  for (const auto& args : repaints) {
    EXPECT_EQ(args.at(0).toModelIndex().row(), 1);
    EXPECT_EQ(args.at(1).toModelIndex().row(), 1);
  }
  // S1 is not s1: if ids were matched without case, this true would settle the pending toggle.
  observer().publish("halvix/u/u1/device/S1/socketstate", R"({"socketId":"2","status":true})");
  clock.advance(Millis(500));
  QTest::qWait(100);
  EXPECT_TRUE(controller().isPending("s1", "2"));

  // The device says off: off wins over what was asked.
  observer().publish("halvix/u/u1/device/s1/socketstate", R"({"socketId":"2","status":false})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().isPending("s1", "2"); }, 5000));
  EXPECT_FALSE(socketOf(0, 1).status);
  // Passes the first click's 3 s limit; no notice means the answer ended its timer.
  clock.advance(Millis(3000));
  EXPECT_TRUE(texts().isEmpty());

  // No word at all: the old state and a notice after 3 s.
  clickSwitch(0, 0);
  ASSERT_TRUE(observer().waitForMessage("halvix/u/u1/cmd/s1/socket"));
  // One millisecond short of the limit the switch still waits; the next one ends it.
  clock.advance(Millis(2999));
  EXPECT_TRUE(controller().isPending("s1", "1"));
  clock.advance(Millis(1));
  EXPECT_FALSE(controller().isPending("s1", "1"));
  EXPECT_TRUE(socketOf(0, 0).status);
  EXPECT_EQ(texts(), QStringList{"No confirmation received from device"});
}

TEST_F(DevicesScreenTest, AStripThatIsNotAliveFlipsOverTheLanAndAnUnreachableOneQueues) {
  backend.on("GET", "/extension/getByUserId",
             listReply({stripJson("lan-1", "Garage", false, lanAddress(), fourSockets()),
                        stripJson("far-1", "Cabin", true, "203.0.113.7", fourSockets()),
                        stripJson("off-1", "Attic", false, {}, fourSockets())}));
  broker.stop();  // every cloud route is down
  ASSERT_NO_FATAL_FAILURE(open(false));
  EXPECT_FALSE(controller().realtimeConnected());
  // Reach comes from the strip's record: a LAN address without being alive is local, alive is
  // cloud, neither is offline. The second stays cloud although the broker is down.
  EXPECT_EQ(controller().reachOf(0), DeviceReach::local);
  EXPECT_EQ(controller().reachOf(1), DeviceReach::cloud);
  EXPECT_EQ(controller().reachOf(2), DeviceReach::offline);

  clickSwitch(0, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return socketOf(0, 1).status; }, 5000));
  // One request, signed with the key stored in SetUp, settles the switch without the broker.
  ASSERT_EQ(device->requests().size(), 1);
  EXPECT_TRUE(device->requests().first().signatureOk);
  EXPECT_FALSE(controller().isPending("lan-1", "2"));

  clickSwitch(1, 1);
  // With no route left the toggle goes into the offline queue and the switch shows the asked
  // state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return socketOf(1, 1).status; }, 5000));
  EXPECT_EQ(texts(), QStringList{"Saved — will sync when back online"});
  const auto queued = runTask(OfflineQueue::instance().items()).value_or(QList<QueuedToggle>{});
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued.first().deviceId, "far-1");

  // An offline strip's switches do nothing.
  clickSwitch(2, 0);
  QTest::qWait(50);
  EXPECT_EQ(controller().toggles().pendingCount(), 0);
  EXPECT_TRUE(socketOf(2, 0).status);
}

TEST_F(DevicesScreenTest, AMessageAfterTheScreenIsGoneDoesNothing) {
  backend.on("GET", "/extension/getByUserId", listReply({stripJson("s1", "Desk", true, {}, fourSockets())}));
  ASSERT_NO_FATAL_FAILURE(open());
  clickSwitch(0, 1);
  ASSERT_TRUE(controller().isPending("s1", "2"));
  // The toggle is still pending, so its timer and the subscription must end with the screen. Both
  // are tried below: two messages in real time, then 3 s of fake time.
  screen.reset();
  observer().publish("halvix/u/u1/device/s1/socketstate", R"({"socketId":"2","status":true})");
  observer().publish("halvix/u/u1/device/s1/status", "offline");
  QTest::qWait(300);
  clock.advance(Millis(3000));
  EXPECT_TRUE(texts().isEmpty());
}

TEST_F(DevicesScreenTest, AnAccountChangeDropsTheStripsAndTimersAndReloads) {
  // Answers by the userId asked for, so a strip's id shows whose list was loaded.
  backend.on("GET", "/extension/getByUserId", [](const RecordedRequest& r) {
    const QString user = r.query.queryItemValue("userId");
    return listReply({stripJson(user + "-strip", user, true, {}, fourSockets())});
  });
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(ids(), QStringList{"u1-strip"});
  clickSwitch(0, 1);
  ASSERT_TRUE(controller().isPending("u1-strip", "2"));

  signIn("u2", "token-2");  // the account changes
  // Checked before activeChanged is set: the old strips and pending toggles go without waiting for
  // the new list.
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(controller().toggles().pendingCount(), 0);
  AccountStore::activeChanged().setValue("u2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ids() == QStringList{"u2-strip"}; }, 5000));
  // u1's toggle would have timed out by now; silence shows that its timer was dropped.
  clock.advance(Millis(3000));
  EXPECT_TRUE(texts().isEmpty());
}

// The list with the keyboard alone: Tab walks headers, timer buttons and
// switches in reading order (an offline strip's controls are no stops),
// Space and Enter press what has the ring, and a fold takes that strip's
// parts out of the walk.
TEST_F(DevicesScreenTest, TheListIsWalkedWithTabAndPressedWithSpace) {
  using T = DeviceStripList::Target;
  using P = DeviceStripList::Part;
  // One strip with two sockets, one offline with a socket and one with none cover three kinds of
  // walk.
  backend.on("GET", "/extension/getByUserId",
             listReply({stripJson("s1", "Desk", true, {}, {socketJson("1", "Lamp", true), socketJson("2", "Heater", false)}),
                        stripJson("off-1", "Attic", false, {}, {socketJson("1", "Fan", false)}),
                        stripJson("s3", "Hallway", true, {}, {})}));
  ASSERT_NO_FATAL_FAILURE(open());
  observer().subscribe("halvix/u/u1/cmd/#");
  auto* walk = qobject_cast<DeviceStripList*>(list());
  ASSERT_TRUE(walk);
  auto* delegate = screen->findChild<DeviceStripDelegate*>();
  ASSERT_TRUE(delegate);
  QSignalSpy schedules(delegate, &DeviceStripDelegate::scheduleClicked);
  // A widget takes keyboard focus only in the active window.
  QApplication::setActiveWindow(window.get());
  walk->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(walk->hasFocus());

  // Each stop is row, part and socket index, with -1 for a header. Row 1 is offline and row 2 has
  // no sockets, so each adds its header alone: five stops and two make seven.
  const QList<T> order = {T{0, P::header, -1}, T{0, P::schedule, 0}, T{0, P::toggle, 0}, T{0, P::schedule, 1},
                          T{0, P::toggle, 1},  T{1, P::header, -1},  T{2, P::header, -1}};
  EXPECT_EQ(walk->target(), order.first());
  EXPECT_TRUE(walk->ringShown());
  for (int i = 1; i < order.size(); ++i) {
    QTest::keyClick(walk, Qt::Key_Tab);
    EXPECT_EQ(walk->target(), order.at(i)) << "stop " << i;
  }
  // Starts one before the last stop and ends at stop 2, the switch of socket index 0; two Tabs
  // from there reach stop 4, Heater's switch.
  for (int i = order.size() - 2; i >= 2; --i) {
    QTest::keyClick(walk, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(walk->target(), order.at(i)) << "back to stop " << i;
  }
  settle();
  EXPECT_TRUE(walk->hasFocus());
  shoot("devices_keyboard_light.png");

  // Space on Heater's switch asks for on, as a click does.
  QTest::keyClick(walk, Qt::Key_Tab);
  QTest::keyClick(walk, Qt::Key_Tab);
  ASSERT_EQ(walk->target(), (T{0, P::toggle, 1}));
  QTest::keyClick(walk, Qt::Key_Space);
  const auto sent = observer().waitForMessage("halvix/u/u1/cmd/s1/socket");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->payload, QByteArray(R"({"deviceId":"s1","socketId":"2","status":true})"));
  EXPECT_TRUE(controller().isPending("s1", "2"));

  // Enter on its timer button opens its schedule.
  QTest::keyClick(walk, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(walk, Qt::Key_Return);
  ASSERT_EQ(schedules.size(), 1);
  EXPECT_EQ(schedules.first(), (QVariantList{"s1", "2"}));

  // Space on the header folds the strip; its sockets are no longer stops.
  for (int i = 0; i < 3; ++i) QTest::keyClick(walk, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(walk->target(), order.first());
  QTest::keyClick(walk, Qt::Key_Space);
  EXPECT_TRUE(controller().isCollapsed("s1"));
  // One Tab now passes from the first header to the second, over four stops that were there
  // before.
  QTest::keyClick(walk, Qt::Key_Tab);
  EXPECT_EQ(walk->target(), (T{1, P::header, -1}));
  // A click works the mouse's way and hides the ring until the next key.
  QTest::mouseClick(walk->viewport(), Qt::LeftButton, {},
                    DeviceStripLayout::socketRow(screen->stripRect(1), 0).center());  // a name: no action
  EXPECT_FALSE(walk->ringShown());
  QTest::keyClick(walk, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(walk->ringShown());
  ASSERT_EQ(walk->target(), order.first());

  // In Arabic the ring follows the mirrored switch.
  QTest::keyClick(walk, Qt::Key_Space);
  ASSERT_FALSE(controller().isCollapsed("s1"));
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  window->setLayoutDirection(Qt::RightToLeft);
  QTest::keyClick(walk, Qt::Key_Tab);
  QTest::keyClick(walk, Qt::Key_Tab);
  ASSERT_EQ(walk->target(), (T{0, P::toggle, 0}));
  settle();
  shoot("devices_keyboard_ar.png");
  runTask(LocaleController::instance().setLocale(std::nullopt));
  window->setLayoutDirection(Qt::LeftToRight);
}

// The tab is kept once built: a language chosen later reaches its title and
// its add button too.
TEST_F(DevicesScreenTest, TheKeptTabFollowsALanguageChosenLater) {
  backend.on("GET", "/extension/getByUserId", listReply({}));
  // Built as a child of window but owned here; it is destroyed at the end of the test, before
  // TearDown deletes the window.
  std::unique_ptr<QWidget> tab(DevicesScreen::buildTab(window.get()));
  tab->setGeometry(window->rect());
  tab->show();
  auto* frame = qobject_cast<DashboardScaffold*>(tab.get());
  auto* add = tab->findChild<HalvixButton*>("devices-add");
  ASSERT_TRUE(frame && add);
  EXPECT_EQ(add->label(), "Add device");
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  settle();
  // The expected texts come from the Arabic table by key, so a reworded translation does not break
  // the test.
  const auto arabic = lookupAppLocalizations(AppLocale("ar"));
  EXPECT_EQ(add->label(), arabic->text(tx::devicesAddButton));
  EXPECT_EQ(frame->pageTitle(), arabic->text(tx::navDevices));
  runTask(LocaleController::instance().setLocale(std::nullopt));
  settle();
  EXPECT_EQ(add->label(), "Add device");
}

// Scrolled to its end, the list leaves its last switch clear of the add
// button that floats over its foot, in either reading direction.
TEST_F(DevicesScreenTest, TheLastSwitchScrollsClearOfTheAddButton) {
  backend.on("GET", "/extension/getByUserId",
             listReply({stripJson("s1", "Living room", true, {}, fourSockets()),
                        stripJson("s2", "Office", true, {}, fourSockets()),
                        stripJson("s3", "Garage", true, {}, fourSockets())}));
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    window->setLayoutDirection(direction);
    std::unique_ptr<QWidget> tab(DevicesScreen::buildTab(window.get()));
    tab->setGeometry(window->rect());
    tab->show();
    auto* page = tab->findChild<DevicesScreen*>();
    auto* add = tab->findChild<HalvixButton*>("devices-add");
    ASSERT_TRUE(page && add);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().extensions().size() == 3; }, 10000));
    // The reconnecting banner has gone, so the list keeps its height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().realtimeConnected(); }, 20000));
    settle();
    QListView* strips = page->listView();
    ASSERT_GT(strips->verticalScrollBar()->maximum(), 0) << "the fixture's list must be longer than the window";
    strips->verticalScrollBar()->setValue(strips->verticalScrollBar()->maximum());
    settle();
    const QRect last = page->stripRect(2);
    const QRect lastSwitch = DeviceStripLayout::visual(strips->layoutDirection(), last, DeviceStripLayout::socketSwitch(last, 3));
    // stripRect works in viewport coordinates and the button's place is in the tab's, so the
    // switch is mapped before the two are compared.
    const QRect onTab(strips->viewport()->mapTo(tab.get(), lastSwitch.topLeft()), lastSwitch.size());
    // The button's area is stretched 8 pixels upward, so a switch that ends less than 8 pixels
    // above it fails too.
    EXPECT_FALSE(onTab.intersects(add->geometry().adjusted(0, -8, 0, 0)))
        << "direction " << int(direction) << ": switch " << onTab.y() << ".." << onTab.bottom() << ", button from "
        << add->geometry().y();
    // A switch cut off or out of view would also miss the button, so it has to be wholly visible.
    EXPECT_TRUE(strips->viewport()->rect().contains(lastSwitch));
  }
  window->setLayoutDirection(Qt::LeftToRight);
}

// A click on a switch of a list scrolled down flips that switch where it
// is, and a reload (back from adding a device, a refresh) keeps the place.
TEST_F(DevicesScreenTest, TheListKeepsItsPlaceThroughAClickAndAReload) {
  QJsonArray strips;
  for (int i = 1; i <= 6; ++i) strips.append(stripJson(QStringLiteral("s%1").arg(i), QStringLiteral("Strip %1").arg(i), true, {}, fourSockets()));
  backend.on("GET", "/extension/getByUserId", listReply(strips));
  ASSERT_NO_FATAL_FAILURE(open());
  window->activateWindow();
  QScrollBar* bar = list()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 400) << "the fixture's list must be much longer than the window";
  // The third strip's header scrolled out of sight, its last switches in it.
  const int row = 2;
  // Moves by the strip's own top plus 120 pixels, which puts its top 120 above the viewport's
  // edge.
  bar->setValue(bar->value() + screen->stripRect(row).top() + 120);
  settle();
  const int at = bar->value();
  ASSERT_LT(screen->stripRect(row).top(), 0);
  ASSERT_TRUE(list()->viewport()->rect().contains(switchPoint(row, 3)));
  ASSERT_FALSE(list()->hasFocus());
  clickSwitch(row, 3);
  // A list view scrolls to the row last pressed a moment after the press.
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  settle();
  EXPECT_EQ(bar->value(), at) << "the click";
  // Row 2 is s3 and index 3 is socket 4, so the press was not taken by a strip that had moved
  // under the pointer.
  EXPECT_TRUE(controller().isPending("s3", "4")) << "the switch under the pointer";

  runTask(controller().load());
  settle();
  EXPECT_EQ(bar->value(), at) << "the reload";
}

// An off socket's switch stands out from its strip in the light and the
// dark look: its edge from the card, and its knob from its track, by 3:1.
TEST_F(DevicesScreenTest, AnOffSwitchStandsOutFromItsStripInBothLooks) {
  backend.on("GET", "/extension/getByUserId", listReply({stripJson("s1", "Living room", true, {}, fourSockets())}));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_FALSE(socketOf(0, 1).status);
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    SCOPED_TRACE(mode == HalvixThemeMode::light ? "light" : "dark");
    runTask(AppTheme::setMode(mode));
    // Ten steps of 100 ms let the theme change finish, so the pixels are not from a half-blended
    // look.
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(100));
      QCoreApplication::processEvents();
    }
    const QImage shot = list()->viewport()->grab().toImage();
    const QRect r = screen->stripRect(0);
    const QRect box = DeviceStripLayout::visual(list()->layoutDirection(), r, DeviceStripLayout::socketSwitch(r, 1));
    const int mid = box.center().y();
    const QColor card = shot.pixelColor(box.x() - 4, mid);
    double edge = 0;
    // The strongest of the first three columns counts, since the edge line may be blended with its
    // neighbours.
    for (int x = 0; x < 3; ++x) edge = std::max(edge, contrastRatio(shot.pixelColor(box.x() + x, mid), card));
    // Off, in left to right, the knob is at the left: x + 11 falls on it and x + 30 on the track.
    const double knob = contrastRatio(shot.pixelColor(box.x() + 11, mid), shot.pixelColor(box.x() + 30, mid));
    EXPECT_GE(edge, 3.0) << qPrintable(shot.pixelColor(box.x() + 1, mid).name()) << " on " << qPrintable(card.name());
    EXPECT_GE(knob, 3.0);
    RecordProperty(mode == HalvixThemeMode::light ? "edgeLight" : "edgeDark", QString::number(edge, 'f', 2).toStdString());
    RecordProperty(mode == HalvixThemeMode::light ? "knobLight" : "knobDark", QString::number(knob, 'f', 2).toStdString());
  }
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

TEST_F(DevicesScreenTest, Shots) {
  backend.on("GET", "/extension/getByUserId",
             listReply({stripJson("s1", "Living room", true, {}, fourSockets()),
                        stripJson("off-1", "Attic", false, {}, fourSockets()),
                        stripJson("lan-1", "Garage bench", false, lanAddress(), fourSockets()),
                        stripJson("s4", "Hallway", true, {}, {}),
                        stripJson("s5", "Office", true, {}, fourSockets())}));
  ASSERT_NO_FATAL_FAILURE(open());
  controller().toggleCollapsed("off-1");
  clickSwitch(0, 1);
  ASSERT_TRUE(controller().isPending("s1", "2"));
  settle();
  // Designs restyle on a theme step.
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    runTask(AppTheme::setMode(mode));
    // Each shot takes 1 s. With the 80 ms of settle() the click is about 2.08 s old after both,
    // still under the 3 s limit, so both looks show the waiting switch.
    shoot(mode == HalvixThemeMode::light ? "devices_light.png" : "devices_dark.png");
  }
  runTask(AppTheme::setMode(HalvixThemeMode::light));
  QCoreApplication::processEvents();
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  window->setLayoutDirection(Qt::RightToLeft);
  settle();
  // A fresh wait for the shot, which takes its own second.
  clock.advance(SocketToggleFlow::confirmTimeout);
  ASSERT_FALSE(controller().isPending("s1", "2"));
  clickSwitch(0, 1);
  ASSERT_TRUE(controller().isPending("s1", "2"));
  // The banner was made again in Arabic, and no English one stayed behind.
  const auto banners = screen->findChildren<HvConnectionBanner*>();
  ASSERT_EQ(banners.size(), 1);
  // A Latin letter in the banner would mean English text left in it.
  EXPECT_FALSE(banners[0]->shownText().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
      << banners[0]->shownText().toStdString();
  shoot("devices_ar.png");
  // In Arabic the switch is on the left.
  EXPECT_LT(switchPoint(0, 0).x(), list()->viewport()->width() / 2);
  runTask(LocaleController::instance().setLocale(std::nullopt));
  window->setLayoutDirection(Qt::LeftToRight);
  runTask(AppTheme::setMode(HalvixThemeMode::system));

  backend.on("GET", "/extension/getByUserId", listReply({}));
  screen.reset();
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(controller().showsEmptyState());
  ASSERT_TRUE(screen->findChild<QWidget*>("devices-empty-add"));
  shoot("devices_empty.png");
}
