// Nearby copies of the app in local-only mode, on the loopback with signed
// beacons: the section, its rows, and texts over the LAN reaching the open
// thread or the unread count, each once and never over a stored row.

#include "lan/lan_peer_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "features/calls/services/call_manager.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/lan_call_signaling.h"
#include "core/services/lan/lan_messaging.h"
#include "core/services/realtime/unread_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/widgets/nearby_peers_section.h"
#include "support/fake_hub.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace {

FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

class NearbyPeers : public LanPeerWorld {
protected:
  void SetUp() override {
    LanPeerWorld::SetUp();
    backend.on("GET", "/user/get", ok(QJsonObject{{"firstName", "Mia"}}));
    backend.on("GET", "/DirectMessage/conversations",
               ok(QJsonObject{{"conversations", QJsonArray{QJsonObject{{"otherUserId", "u2"}, {"displayName", "Bo"},
                                                                       {"lastMessage", "earlier"},
                                                                       {"unreadCount", 2}}}},
                              {"total", 1}}));
    for (const char* path : {"/GroupChat", "/connections/list", "/Report/blocked", "/messages/starred", "/Persona"})
      backend.on("GET", path, ok(QJsonArray{}));
  }
  void TearDown() override {
    section.reset();
    controller.reset();
    (void)driveUntil(clock, [this] { return chatHub.openConnections() == 0; }, 5000);
    (void)runTask(CallManager::instance().disableLanSignaling());
    themeRoot.reset();
    LanPeerWorld::TearDown();
  }
  void start() {
    controller = std::make_unique<MessagesHomeController>();
    MessagesHomeController::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    ports.startCall = [this](QString peer, bool video) { calls.append(peer + (video ? "/video" : "/voice")); };
    controller->setPorts(std::move(ports));
    bool done = false;
    QObject::connect(controller.get(), &MessagesHomeController::finished, [&done] { done = true; });
    controller->start();
    ASSERT_TRUE(driveUntil(clock, [&] { return done; }));
  }
  void goLocalOnly() { ASSERT_TRUE(runTask(CallManager::instance().enableLanSignaling("Me", "u1"))); }
  void peer(const QString& uid, const QString& name) {
    sendBeacon(*CallManager::instance().hub().lanPeersStream(), beacon(uid, name, 6001));
  }
  // A text as the copy of `from` posts it, signed; the status it got.
  int post(const QString& from, const QString& clientMsgId, const QString& text) {
    OrderedJson envelope = OrderedJson::object();
    envelope["from"] = from.toStdString();
    envelope["type"] = "message";
    OrderedJson payload = OrderedJson::object();
    payload["text"] = text.toStdString();
    payload["clientMsgId"] = clientMsgId.toStdString();
    payload["sentAt"] = qint64(1768467600000);
    payload["to"] = "u1";
    envelope["payload"] = payload;
    const QByteArray body = OrderedJsonIo::toBytes(envelope);
    const int status = rawExchange(CallManager::instance().hub().lan()->serverPort(),
                                   LanPeerWorld::post("/lan/message", body, signFor(body, "POST", "/lan/message")));
    QTest::qWait(20);
    return status;
  }
  NearbyPeersSection* showSection() {
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    section = std::make_unique<NearbyPeersSection>(controller.get());
    section->resize(420, section->sizeHint().height());
    return section.get();
  }
  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  std::unique_ptr<MessagesHomeController> controller;
  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<NearbyPeersSection> section;
  QStringList shown, calls;
};

}  // namespace

TEST_F(NearbyPeers, TheSectionShowsOnlyInLocalOnlyModeAndFollowsThePeers) {
  start();
  showSection();
  EXPECT_FALSE(controller->showsNearby());
  EXPECT_TRUE(section->isHidden()) << "online: no section at all";

  QSignalSpy changes(controller.get(), &MessagesHomeController::nearbyChanged);
  goLocalOnly();
  ASSERT_TRUE(controller->showsNearby());
  EXPECT_GE(changes.count(), 1);
  QTest::qWait(10);
  EXPECT_FALSE(section->isHidden());
  ASSERT_TRUE(section->findChild<QLabel*>("messages-nearby-searching"));
  EXPECT_EQ(section->findChild<QLabel*>("messages-nearby-searching")->text(), "Searching the local network…");

  peer("u2", "Bo Lindqvist");
  ASSERT_TRUE(driveUntil(clock, [&] { return section->findChild<QWidget*>("nearby:u2") != nullptr; }));
  QTest::qWait(10);
  EXPECT_FALSE(section->findChild<QLabel*>("messages-nearby-searching"));
  QWidget* row = section->findChild<QWidget*>("nearby:u2");
  row->findChild<QToolButton*>("nearby-video")->click();
  row->findChild<QToolButton*>("nearby-voice")->click();
  EXPECT_EQ(calls, (QStringList{"u2/video", "u2/voice"}));
  row->findChild<QToolButton*>("nearby-message")->click();
  ASSERT_TRUE(controller->activeChat());
  EXPECT_EQ(controller->activeChat()->value("userId").toString(), "u2");
  EXPECT_EQ(controller->activeChat()->value("displayName").toString(), "Bo Lindqvist");

  section->resize(420, section->sizeHint().height());
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_calls"));
  QDir().mkpath(dir.path());
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    runTask(AppTheme::setMode(mode));
    clock.advance(Millis(1000));
    QTest::qWait(40);
    EXPECT_TRUE(section->grab().save(
        dir.filePath(QStringLiteral("nearby_%1.png").arg(mode == HalvixThemeMode::light ? "light" : "dark"))));
  }
  runTask(AppTheme::setMode(HalvixThemeMode::light));
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  section->setLayoutDirection(Qt::RightToLeft);
  clock.advance(Millis(1000));
  QTest::qWait(40);
  EXPECT_TRUE(section->grab().save(dir.filePath("nearby_rtl.png")));
  runTask(LocaleController::instance().setLocale(std::nullopt));

  ASSERT_TRUE(runTask(CallManager::instance().disableLanSignaling()));
  QTest::qWait(10);
  EXPECT_TRUE(section->isHidden());
}

TEST_F(NearbyPeers, ATextReachesTheOpenThreadOrTheCountOnce) {
  start();
  goLocalOnly();
  peer("u2", "Bo");
  peer("u3", "Cy");
  ASSERT_EQ(CallManager::instance().hub().lanPeers().size(), 2);
  ASSERT_EQ(controller->unreadFor("u2"), 2);
  QSignalSpy rows(controller.get(), &MessagesHomeController::lanRowArrived);

  // Not open: the count goes up from where it was, not from zero.
  EXPECT_EQ(post("u2", "c-1", "hi over the LAN"), 200);
  EXPECT_EQ(post("u2", "c-1", "hi over the LAN"), 200) << "a repeat is taken and dropped";
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->unreadFor("u2") == 3; }));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 3);
  EXPECT_EQ(controller->conversations().first().toMap().value("lastMessage").toString(), "hi over the LAN");
  EXPECT_EQ(rows.count(), 0);

  // Open: the row goes to the thread, the count stays.
  controller->openChat({{"userId", "u3"}, {"displayName", "Cy"}});
  EXPECT_EQ(post("u3", "c-2", "to the open one"), 200);
  ASSERT_TRUE(driveUntil(clock, [&] { return rows.count() == 1; }));
  const QVariantMap row = rows[0][0].toMap();
  const QVariantList stored = runTask(ChatLocalDb::getMessages("u1", "u3")).value_or(QVariantList());
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(row.value("localId"), stored[0].toMap().value("localId")) << "the thread's row is the stored one";
  EXPECT_EQ(dmMessageKey(row), dmMessageKey(stored[0].toMap()));
  EXPECT_EQ(row.value("transport").toString(), "lan");
  EXPECT_TRUE(row.value("isDelivered").toBool());
  EXPECT_FALSE(row.value("isRead").toBool());
  EXPECT_FALSE(row.value("timestamp").toString().endsWith('Z')) << "local time without a zone";
  EXPECT_EQ(controller->unreadFor("u3"), 0);

  // A sender who is no longer a nearby peer is still filed, under its id.
  ASSERT_TRUE(runTask(LanMessaging::instance().handleInbound("u9", {{"text", "late"}, {"clientMsgId", "c-3"}})));
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->unreadFor("u9") == 1; }));
  bool named = false;
  for (const QVariant& v : controller->conversations())
    if (v.toMap().value("userId") == "u9") named = v.toMap().value("displayName").toString() == "u9";
  EXPECT_TRUE(named);
}

TEST_F(NearbyPeers, ATextNamingAStoredServerMessageLandsAsItsOwn) {
  const QVariantMap server{{"from", "u3"}, {"to", "u1"}, {"body", "the server's row"}, {"type", "text"},
                           {"timestamp", qint64(1700000000000)}, {"messageId", "srv-7"}, {"isPinned", true}};
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage("u1", server)));
  start();
  goLocalOnly();
  peer("u2", "Bo");
  EXPECT_EQ(post("u2", "srv-7", "not yours"), 200);
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->unreadFor("u2") == 3; }));
  const QVariantList u3 = runTask(ChatLocalDb::getMessages("u1", "u3")).value_or(QVariantList());
  ASSERT_EQ(u3.size(), 1);
  EXPECT_EQ(u3[0].toMap().value("body").toString(), "the server's row");
  EXPECT_TRUE(u3[0].toMap().value("isPinned").toBool());
  const QVariantList u2 = runTask(ChatLocalDb::getMessages("u1", "u2")).value_or(QVariantList());
  ASSERT_EQ(u2.size(), 1);
  EXPECT_EQ(u2[0].toMap().value("body").toString(), "not yours");
}
