// The home screen as drawn: which page shows, the grid by width, the texts
// by hour and freshness, what one device's change remakes, the controls'
// guards, and the shots for a look.

#include "dashboard_fixture.h"

#include "support/access_tree.h"
#include "support/announcements.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "shell/navigation/shell_design_ports.h"
#include "core/shared/services/network_image.h"
#include "core/shared/services/user_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/dashboard/presentation/controller/dashboard_ai_chat_controller.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/dashboard/presentation/widgets/dashboard_layout.h"
#include "features/dashboard/presentation/widgets/dashboard_tiles.h"
#include "features/dashboard/presentation/widgets/hv_dashboard_ai_chat.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/dashboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

TEST(DashboardGrid, TheGridFollowsTheWidthRules) {
  struct Case {
    double width, min, max;
    bool narrow;
    int columns;
    double tileWidth, tileHeight;
  };
  const std::vector<Case> cases = {
      {1000, 180, 250, false, 5, 190.4, 201.824},
      {500, 180, 250, true, 2, 244, 208},
      {1280, 180, 250, false, 7, 180, 190.8},
      {260, 180, 250, false, 1, 250, 208},
      {3000, 150, 200, false, 10, 200, 208},
  };
  for (const Case& c : cases) {
    const DashboardGridMetrics m = DashboardLayout::grid(c.width, c.min, c.max);
    EXPECT_EQ(m.narrow, c.narrow) << c.width;
    EXPECT_EQ(m.columns, c.columns) << c.width;
    EXPECT_NEAR(m.tileWidth, c.tileWidth, 0.001) << c.width;
    EXPECT_NEAR(m.tileHeight, std::clamp(c.tileHeight, 184.0, 208.0), 0.001) << c.width;
  }
  const DashboardGridMetrics m = DashboardLayout::grid(1000, 180, 250);
  double x = 0;
  double y = 0;
  DashboardLayout::tileOrigin(m, 5, x, y);  // the sixth tile starts the second row
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_NEAR(y, 201.824 + 12, 0.001);
  EXPECT_EQ(DashboardLayout::statCardsPerRow(720), 4);
  EXPECT_EQ(DashboardLayout::statCardsPerRow(719), 2);
  EXPECT_DOUBLE_EQ(DashboardLayout::statCardWidth(1000), (1000 - 36) / 4.0);
}

TEST(DashboardTexts, GreetingsTurnAtFiveNoonAndSix) {
  using G = DashboardLayout::Greeting;
  // Someone still up after midnight is greeted for the evening they are in.
  const std::vector<std::pair<QTime, G>> cases = {
      {QTime(0, 0), G::evening},     {QTime(1, 28), G::evening},  {QTime(4, 59), G::evening},
      {QTime(5, 0), G::morning},     {QTime(11, 59), G::morning}, {QTime(12, 0), G::afternoon}, {QTime(17, 59), G::afternoon}, {QTime(18, 0), G::evening}};
  for (const auto& [time, greeting] : cases) EXPECT_EQ(DashboardLayout::greetingFor(time.hour()), greeting);
  EXPECT_EQ(DashboardLayout::initials("  ada   mae lovelace "), "AM");
  EXPECT_EQ(DashboardLayout::initials("   "), "");
  EXPECT_EQ(DashboardLayout::voiceHubTone("thinking"), DashboardLayout::VoiceHubTone::info);
}

// A hub's state is said in the reader's language, not in the word the hub sent.
TEST(DashboardTexts, AVoiceHubsStateIsShownInTheReadersLanguage) {
  struct Case {
    const char* lang;
    QString state;
    QString shown;
  };
  const std::vector<Case> cases = {
      {"en", QString("THINKING").toLower(), "Thinking"},
      {"en", "", "Idle"},
      {"en", "listening", "Listening"},
      {"ar", "listening", "يستمع"},
      {"ar", "", "خامل"},
      {"ar", "speaking", "يتحدث"},
      {"ar", "error", "خطأ"},
      {"de", "thinking", "Denkt nach"},
      {"de", "idle", "Bereit"},
      {"zh", "listening", "正在聆听"},
      // A state this build has no text for is shown as the hub sent it.
      {"ar", "updating", "Updating"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(AppLocale(c.lang));
    EXPECT_EQ(DashboardLayout::voiceHubStateLabel(c.state, *t), c.shown) << c.lang << " " << c.state.toStdString();
  }
}

class DashboardScreenTest : public DashboardFixture {
protected:
  void SetUp() override {
    DashboardFixture::SetUp();
    ShellDesignPorts::install();
    HalvixMotion::setReduced(true);
    HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                          AppTheme::themeData(HalvixBrightness::dark), HalvixThemeMode::light);
    clock.advance(Millis(1000));
  }
  void TearDown() override {
    screen.reset();
    HalvixMotion::setReduced(false);
    runTask(LocaleController::instance().setLocale(std::nullopt));
    DashboardFixture::TearDown();
  }
  // A ready provider that answers every question with `answer`, "via Halvix AI".
  void serveAiAnswer(const QString& answer) {
    backend.on("GET", "/AiProvider/config", ok(QJsonObject{{"provider", "halvix"}}));
    backend.on("POST", "/ChatRoom/sendMessage",
               ok(QJsonObject{{"chatRoom", QJsonObject{{"id", "r1"}, {"messages", QJsonArray{QJsonObject{
                                                                   {"role", "assistant"}, {"message", answer}}}}}},
                              {"resolvedProviderName", "Halvix AI"}}));
  }
  void serveHome() {
    QJsonArray strips;
    for (int i = 1; i <= 3; ++i)
      strips.append(strip(QString("P%1").arg(i), i != 3,
                          {socket("1", i == 1), QJsonObject{{"socketId", "2"}, {"name", "Desk lamp"}, {"icon", "lamp-table"}}}));
    serveDevices(strips);
    backend.on("GET", "/Temperature/getByUserId",
               ok(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "T1"}, {"lastTemperatureC", 21.0}},
                                                          QJsonObject{{"id", "T2"}, {"lastTemperatureC", 22.4}}}}}));
    const QString now = clock.nowUtc().toString(Qt::ISODate);
    backend.on("GET", "/GarageDoor/getByUserId",
               ok(QJsonObject{{"garageDoors", QJsonArray{QJsonObject{{"id", "GD1"}, {"garageDoorName", "Garage"},
                                                                    {"isAlive", true}, {"lastPosition", 40},
                                                                    {"lastObstruction", true}, {"lastUpdateUtc", now}}}}}));
    backend.on("GET", "/VoiceHub/getByUserId",
               ok(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{{"id", "V1"}, {"voiceHubName", "Kitchen hub"},
                                                                  {"isAlive", true}, {"lastUpdateUtc", now},
                                                                  {"state", "listening"}}}}}));
    backend.on("GET", "/IR/devices",
               ok(QJsonArray{QJsonObject{{"id", "ir1"}, {"label", "TV"}, {"brand", "Sony"}, {"deviceType", "tv"}}}));
  }
  DashboardScreen& open(int width = 1000, int height = 900) {
    make();
    screen = std::make_unique<DashboardScreen>(state.get());
    screen->resize(width, height);
    screen->show();
    return *screen;
  }
  // A small profile picture.
  static QByteArray redPng() {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(400));
      QCoreApplication::processEvents();
    }
  }
  void shot(const QString& name) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("dashboard"));
    QDir().mkpath(dir.path());
    settle();
    EXPECT_TRUE(screen->grab().save(dir.filePath(name + ".png")));
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return screen->findChild<T*>(name);
  }
  std::unique_ptr<DashboardScreen> screen;
};

TEST_F(DashboardScreenTest, TheSpinnerPageShowsOnlyUntilSomethingIsKnown) {
  backend.on("GET", "/extension/getByUserId", ok(QJsonObject{{"extensions", QJsonArray{}}}).after(Millis(5000)));
  open();
  auto running = startVoid(state->load());
  ASSERT_TRUE(backend.waitForRequest("/extension/getByUserId", Millis(10000)));
  EXPECT_TRUE(screen->showsSpinnerPage());
  clock.advance(Millis(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return running.done(); }, 20000));
  EXPECT_FALSE(screen->showsSpinnerPage());
  EXPECT_TRUE(find<QLabel>("dashboard-empty")->isVisible());
  EXPECT_EQ(find<QLabel>("dashboard-empty")->text(), "No devices yet. Add one from the menu above to start.");
  EXPECT_FALSE(find("dashboard-grid")->isVisible());
  EXPECT_FALSE(find("dashboard-error")->isVisible());
}

TEST_F(DashboardScreenTest, TheErrorViewRetries) {
  backend.on("GET", "/extension/getByUserId", failing());
  open();
  load();
  ASSERT_TRUE(find("dashboard-error")->isVisible());
  EXPECT_EQ(find<QLabel>("dashboard-error-text")->text(), "Couldn't load your dashboard. Please try again.");
  shot("dashboard_error");
  serveHome();
  const int before = state->loadGeneration();
  QTest::mouseClick(find("dashboard-try-again"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->loadGeneration() == before + 1 && !state->loading(); }, 20000));
  EXPECT_FALSE(find("dashboard-error")->isVisible());
  EXPECT_TRUE(find("dashboard-grid")->isVisible());
}

// A home of hundreds of tiles makes only those in or near view: a scroll
// makes the ones it brings in before they show and lets go of those it
// leaves, and the same devices applied again bring the tiles in view up to
// date where they are.
TEST_F(DashboardScreenTest, OnlyTheTilesInOrNearViewExistAndAScrollBringsTheRest) {
  open();
  const auto entry = [](bool firstOn) {
    DashboardCacheEntry e;
    for (int d = 0; d < 100; ++d) {
      ExtensionModel strip;
      strip.deviceId = QStringLiteral("S%1").arg(d);
      strip.deviceName = QStringLiteral("Strip %1").arg(d);
      strip.isAlive = true;
      for (int k = 1; k <= 4; ++k) {
        SocketModel socket;
        socket.socketId = QString::number(k);
        socket.name = QStringLiteral("Socket %1").arg(k);
        socket.status = d == 0 && k == 1 ? firstOn : false;
        strip.sockets.append(socket);
      }
      e.extensions.append(strip);
    }
    return e;
  };
  state->applyCached(entry(false));
  settle();
  DashboardTileGrid* grid = screen->grid();
  auto* list = find<QScrollArea>("dashboard-list");
  ASSERT_TRUE(grid && list);
  ASSERT_EQ(grid->tileCount(), 400);
  EXPECT_GT(grid->liveTileCount(), 0);
  EXPECT_LT(grid->liveTileCount(), 80) << "a screen and a half of tiles, not the account's";
  ASSERT_TRUE(grid->tile("dashboard-tile-S0-1"));
  EXPECT_FALSE(grid->tile("dashboard-tile-S99-4"));

  const auto inView = [&](const QWidget* tile) {
    const QRect at(tile->mapTo(list->viewport(), QPoint(0, 0)), tile->size());
    return tile->isVisible() && list->viewport()->rect().intersects(at);
  };
  // Every slot the viewport shows holds its tile, at the bottom as at the top.
  const auto everySlotFilled = [&] {
    const DashboardGridMetrics m = grid->metrics();
    int shown = 0;
    for (int i = 0; i < grid->tileCount(); ++i) {
      double x = 0, y = 0;
      DashboardLayout::tileOrigin(m, i, x, y);
      const QRect slot(grid->mapTo(list->viewport(), QPoint(int(x), int(y))), QSize(int(m.tileWidth), int(m.tileHeight)));
      if (!list->viewport()->rect().intersects(slot)) continue;
      const QWidget* tile = grid->tile(QStringLiteral("dashboard-tile-S%1-%2").arg(i / 4).arg(i % 4 + 1));
      EXPECT_TRUE(tile && inView(tile)) << "slot " << i;
      ++shown;
    }
    return shown;
  };
  EXPECT_GT(everySlotFilled(), 0);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  EXPECT_GT(everySlotFilled(), 0) << "made within the scroll, before a frame shows them";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(grid->tile("dashboard-tile-S0-1")) << "the top is let go";
  EXPECT_LT(grid->liveTileCount(), 80);

  const int builds = grid->builds();
  HvDeviceCard* const last = grid->tile("dashboard-tile-S99-4");
  ASSERT_TRUE(last);
  state->applyCached(entry(true));
  settle();
  EXPECT_EQ(grid->builds(), builds) << "the tiles in view are brought up to date, not remade";
  EXPECT_EQ(grid->tile("dashboard-tile-S99-4"), last);
  list->verticalScrollBar()->setValue(0);
  ASSERT_TRUE(grid->tile("dashboard-tile-S0-1"));
  EXPECT_EQ(grid->tile("dashboard-tile-S0-1")->reach(), DeviceReach::cloud) << "made with the new state";
}

// The tile the keyboard is on, by its name.
QString focusedTile(const DashboardTileGrid* grid) {
  for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (w->parentWidget() == grid) return w->objectName();
  return {};
}

// Types `text` as a user does after a pause, each key to what has the keyboard then.
void typeAfterAPause(const QString& text) {
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  for (const QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
  QCoreApplication::processEvents();
}

// Ctrl+K on the home screen brings the keyboard to the devices, and a name
// typed there finds its tile: the next one of that name each time, by the
// tile's title or its strip's name, far out of view too; a name that no
// device has leaves the keys where they are.
TEST_F(DashboardScreenTest, CtrlKGoesToTheDevicesAndANameTypedThereFindsItsTile) {
  serveHome();
  open(1000, 420);
  load();
  settle();
  QApplication::setActiveWindow(screen.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  DashboardTileGrid* grid = screen->grid();
  auto* list = find<QScrollArea>("dashboard-list");
  QWidget* greeting = find("dashboard-avatar");
  ASSERT_TRUE(grid && list && greeting);
  // At the top of a short window the tiles lie beyond what is made.
  ASSERT_EQ(grid->liveTileCount(), 0);
  greeting->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(greeting, Qt::Key_K, Qt::ControlModifier);
  ASSERT_EQ(focusedTile(grid), "dashboard-tile-P1-1");
  const auto inView = [&](const char* key) {
    const QWidget* tile = grid->tile(QString::fromLatin1(key));
    return tile && list->viewport()->rect().contains(QRect(tile->mapTo(list->viewport(), QPoint()), tile->size()));
  };
  EXPECT_TRUE(inView("dashboard-tile-P1-1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(focusedTile(grid), "dashboard-tile-P1-1") << "the keys stay on the devices";

  struct Case {
    const char* typed;
    const char* tile;
  } cases[] = {
      {"k", "dashboard-tile-V1"},        {"desk", "dashboard-tile-P1-2"}, {"d", "dashboard-tile-P2-2"},
      {"GAR", "dashboard-tile-GD1"},     {"tv", "dashboard-tile-ir1"},    {"strip p3", "dashboard-tile-P3-1"},
      {"s", "dashboard-tile-P3-2"},      {"zebra", "dashboard-tile-P3-2"},
  };
  for (const Case& c : cases) {
    typeAfterAPause(QString::fromLatin1(c.typed));
    EXPECT_EQ(focusedTile(grid), c.tile) << c.typed;
  }
  EXPECT_FALSE(state->isPending("P3", "2")) << "a typed name presses nothing";

  // A tile far below, not made yet, is made, scrolled into view and given the keys.
  DashboardCacheEntry many;
  for (int d = 0; d < 60; ++d) {
    ExtensionModel strip;
    strip.deviceId = QStringLiteral("S%1").arg(d);
    strip.deviceName = QStringLiteral("Strip %1").arg(d);
    for (int k = 1; k <= 4; ++k) {
      SocketModel socket;
      socket.socketId = QString::number(k);
      socket.name = QStringLiteral("Socket %1").arg(k);
      strip.sockets.append(socket);
    }
    many.extensions.append(strip);
  }
  state->applyCached(many);
  settle();
  ASSERT_FALSE(grid->tile("dashboard-tile-S59-1"));
  QWidget* first = grid->tile("dashboard-tile-S0-1");
  ASSERT_TRUE(first);
  first->setFocus(Qt::TabFocusReason);
  typeAfterAPause(QStringLiteral("strip 59"));
  EXPECT_EQ(focusedTile(grid), "dashboard-tile-S59-1");
  EXPECT_TRUE(inView("dashboard-tile-S59-1"));
}

TEST_F(DashboardScreenTest, TilesFollowTheirFamiliesAndOneDeviceRemakesOnlyItsOwn) {
  serveHome();
  open();
  load();
  settle();
  DashboardTileGrid* grid = screen->grid();
  ASSERT_EQ(grid->tileCount(), 3 * 2 + 1 + 1 + 1);
  EXPECT_EQ(grid->tile("dashboard-tile-P1-2")->title(), "Desk lamp");
  EXPECT_EQ(grid->tile("dashboard-tile-P1-1")->title(), "Socket 1");
  EXPECT_EQ(grid->tile("dashboard-tile-GD1")->reach(), DeviceReach::cloud);
  // P3 is offline, and temperature sensors without an alive flag from the backend count as not alive.
  EXPECT_EQ(find<QLabel>("dashboard-stat-devices-value")->text(), "5 / 8");
  EXPECT_EQ(find<QLabel>("dashboard-stat-sockets-value")->text(), "1 / 6");
  EXPECT_EQ(find<QLabel>("dashboard-stat-temperature-value")->text(), "21.7 °C");

  const int builds = grid->builds();
  const int updates = grid->updates();
  HvDeviceCard* const p2 = grid->tile("dashboard-tile-P2-1");
  QLabel* const socketsValue = find<QLabel>("dashboard-stat-sockets-value");
  ASSERT_EQ(p2->reach(), DeviceReach::offline);
  state->handlers().onSocket("P2", "1", true);
  state->handlers().onSocket("P2", "2", true);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->builds(), builds) << "tiles are updated, not remade";
  EXPECT_EQ(grid->updates(), updates + 2);  // P2's two sockets, nothing else
  ASSERT_EQ(grid->tile("dashboard-tile-P2-1"), p2);
  EXPECT_EQ(p2->reach(), DeviceReach::cloud);
  EXPECT_EQ(p2->statusPill()->accessibleName(), "On");
  EXPECT_EQ(grid->tile("dashboard-tile-P2-2")->reach(), DeviceReach::cloud);
  EXPECT_EQ(find<QLabel>("dashboard-stat-sockets-value"), socketsValue) << "the stat cards keep their labels";
  EXPECT_EQ(socketsValue->text(), "3 / 6");

  // A cover is offline 90,001 ms after its last reading.
  const FamilyDeviceState door = state->covers().at("GD1");
  clock.advance(Millis(door.lastUpdateUtc->msecsTo(clock.nowUtc()) * -1 + 90000));
  EXPECT_TRUE(state->isFresh(door));
  clock.advance(Millis(1));
  EXPECT_FALSE(state->isFresh(door));
}

TEST_F(DashboardScreenTest, OneReadingRefreshAtATime) {
  open();
  load();
  int fetches = 0;
  Completer<bool> release;
  auto fetch = [&]() -> QCoro::Task<bool> {
    ++fetches;
    co_return co_await release.future();
  };
  auto first = startVoid(state->runReadingRefresh("V1", fetch));
  EXPECT_TRUE(state->isRefreshing("V1"));
  ASSERT_TRUE(runTask(state->runReadingRefresh("V1", fetch)));
  EXPECT_EQ(fetches, 1);
  release.complete(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done(); }, 5000));
  EXPECT_FALSE(state->isRefreshing("V1"));
  EXPECT_EQ(shown, QStringList{"No reading available for this device"});
}

TEST_F(DashboardScreenTest, AFailedCompanyViewSavePutsTheSwitchBack) {
  backend.on("PUT", "/Setting/update-dashboard-company-view-option", failing());
  open();
  load();
  auto saving = startVoid(state->setCompanyView(true));
  EXPECT_TRUE(state->showCompanyView());
  ASSERT_TRUE(QTest::qWaitFor([&] { return saving.done(); }, 10000));
  EXPECT_FALSE(state->showCompanyView());
  EXPECT_FALSE(state->savingCompanyView());
  EXPECT_EQ(shown, QStringList{"Could not save your dashboard preference"});
}

// The profile picture takes the initials' place once it has loaded, and is
// asked for once however often the greeting is remade; an answer that is
// not a picture, a failed one or an address that is not https leaves the
// initials, as does one larger than the limit; a plain http address is
// not even asked.
TEST_F(DashboardScreenTest, TheAvatarShowsTheProfilePictureOnceItLoads) {
  const QByteArray png = redPng();
  ASSERT_FALSE(png.isEmpty());
  backend.on("GET", "/pictures/ada.png", FakeReply::raw(200, png, "image/png"));
  backend.on("GET", "/pictures/page.png", FakeReply::raw(200, "<html></html>", "text/html"));
  backend.on("GET", "/pictures/gone.png", FakeReply::raw(404));
  QByteArray huge = png;
  huge.append(QByteArray(NetworkImage::maxBytes, '\0'));  // a picture followed by more than the limit
  backend.on("GET", "/pictures/huge.png", FakeReply::raw(200, huge, "image/png"));
  QUrl plain = backend.url("/pictures/ada.png");
  plain.setScheme("http");
  struct Case {
    const char* label;
    QString url;
    bool shows;
    int requests;
  };
  const std::vector<Case> cases = {
      {"a picture", backend.url("/pictures/ada.png").toString(), true, 1},
      {"a page", backend.url("/pictures/page.png").toString(), false, 1},
      {"not found", backend.url("/pictures/gone.png").toString(), false, 1},
      {"too large", backend.url("/pictures/huge.png").toString(), false, 1},
      {"plain http", plain.toString(), false, 0},
  };
  serveHome();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    screen.reset();
    UserService::forgetCachedProfile();
    backend.on("GET", "/User/get", ok(QJsonObject{{"id", "u1"}, {"firstName", "Ada"}, {"pictureUrl", c.url}}));
    backend.clearLog();
    open();
    load();
    settle();
    auto* avatar = find<HalvixAvatar>("dashboard-avatar");
    ASSERT_TRUE(avatar);
    const QString path = QUrl(c.url).path();
    if (c.requests > 0) {
      ASSERT_TRUE(backend.waitForRequest(path, Millis(10000)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
      settle();
      avatar = find<HalvixAvatar>("dashboard-avatar");
      return avatar && avatar->showsImage() == c.shows;
    }, 10000));
    settle();
    EXPECT_EQ(find<HalvixAvatar>("dashboard-avatar")->showsImage(), c.shows);
    // The app bar's account chip shows the same picture: one that loads
    // comes once for both (the later asker waits for the fetch on its way or
    // finds it kept); one that fails may be asked once more, by the chip.
    const qsizetype asked = backend.requestsTo(path).size();
    EXPECT_GE(asked, c.requests);
    EXPECT_LE(asked, c.shows ? c.requests : 2 * c.requests);
    if (c.shows) shot("dashboard_picture");
  }
}

// A picture still on its way when the account changes never reaches the
// next account's avatar.
TEST_F(DashboardScreenTest, APictureOnItsWayStaysWithItsAccount) {
  const QByteArray png = redPng();
  ASSERT_FALSE(png.isEmpty());
  backend.on("GET", "/pictures/ada.png", FakeReply::raw(200, png, "image/png").after(Millis(4000)));
  serveHome();
  UserService::forgetCachedProfile();
  backend.on("GET", "/User/get",
             ok(QJsonObject{{"id", "u1"}, {"firstName", "Ada"}, {"pictureUrl", backend.url("/pictures/ada.png").toString()}}));
  open();
  load();
  ASSERT_TRUE(backend.waitForRequest("/pictures/ada.png", Millis(10000)));
  QElapsedTimer sinceAsked;
  sinceAsked.start();

  UserService::forgetCachedProfile();
  backend.on("GET", "/User/get", ok(QJsonObject{{"id", "u2"}, {"firstName", "Bea"}}));
  signIn("u2", "access-2", "refresh-2");
  load();
  settle();
  ASSERT_EQ(state->userId(), "u2");
  ASSERT_FALSE(state->pictureUrl());
  ASSERT_LT(sinceAsked.elapsed(), 4000) << "the first account's answer came before the switch";
  ASSERT_TRUE(find<HalvixAvatar>("dashboard-avatar"));
  // Past the first account's answer, watched as it lands.
  EXPECT_FALSE(QTest::qWaitFor([&] {
    auto* avatar = find<HalvixAvatar>("dashboard-avatar");
    return avatar && avatar->showsImage();
  }, 5000));
}

// The AI box on a wide home screen: the page makes room for the whole answer
// with its caption until the list reaches its cap, then the list scrolls and
// shows the newest bubble.
TEST_F(DashboardScreenTest, TheAiBoxGrowsWithItsAnswersAndThenScrollsToTheNewest) {
  serveHome();
  const QString answerText =
      "The living room lamp is on, the kitchen plug is off and the garage door is closed. Nothing else changed.";
  serveAiAnswer(answerText);
  open(1400, 1000);
  load();
  // Let the page's own first changes pass: only the box's growth may move it.
  for (int i = 0; i < 5; ++i) settle();
  auto* box = find<HvDashboardAiChat>("dashboard-ai-chat");
  ASSERT_TRUE(box);
  auto* list = box->findChild<QScrollArea*>("dashboard-ai-bubbles");
  ASSERT_TRUE(list);
  // The whole bubble, at the height its text needs, inside what the page shows of the box.
  auto whollyShown = [&](AiBubble* bubble) {
    return bubble->isVisible() && bubble->visibleRegion().boundingRect().height() >= bubble->height() &&
           bubble->height() >= bubble->heightForWidth(bubble->width()) &&
           box->visibleRegion().boundingRect().contains(QRect(bubble->mapTo(box, QPoint()), bubble->size()));
  };
  auto ask = [&](const QString& question, int bubbles) {
    QTest::keyClicks(box->composer(), question);
    QTest::keyClick(box->composer(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->bubbles().size() == bubbles && !box->controller()->isBusy(); }, 20000));
  };
  ASSERT_NO_FATAL_FAILURE(ask("What is on?", 2));
  AiBubble* answer = box->bubbles()[1];
  EXPECT_EQ(answer->caption(), "via Halvix AI");
  EXPECT_GE(answer->heightForWidth(AiBubble::maxWidth), 3 * 17) << "three lines and a caption";
  // Layout passes only: waiting longer would let the page's other changes relayout it.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(whollyShown(box->bubbles()[0]) && whollyShown(answer))
      << "answer " << answer->height() << " of " << answer->heightForWidth(answer->width()) << ", box "
      << box->height() << " of " << box->sizeHint().height();
  EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "no scrolling below the cap";
  EXPECT_LT(list->height(), HvDashboardAiChat::bubbleListMaxHeight);

  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_NO_FATAL_FAILURE(ask("And now?", 4));
  QWidget* newest = box->bubbles()[3];
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 3000))
      << "scrolled to the newest: " << bar->value() << " of " << bar->maximum();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum()) << "and stays there";
  EXPECT_TRUE(list->viewport()->rect().contains(QRect(newest->mapTo(list->viewport(), QPoint()), newest->size())));
  EXPECT_EQ(list->height(), HvDashboardAiChat::bubbleListMaxHeight) << "the list stops growing at its cap";
}

// For a screen reader: the answer is text in the tree and is read out when it
// arrives; the question the user typed is not read back, and Send has a name.
TEST_F(DashboardScreenTest, TheAiBoxsAnswerIsInTheTreeAndAnnounced) {
  serveHome();
  const QString answerText = "The living room lamp is on.";
  serveAiAnswer(answerText);
  open(1400, 1000);
  load();
  auto* box = find<HvDashboardAiChat>("dashboard-ai-chat");
  ASSERT_TRUE(box);
  Announcements said;
  QTest::keyClicks(box->composer(), "What is on?");
  QTest::keyClick(box->composer(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->bubbles().size() == 2 && !box->controller()->isBusy(); }, 20000));
  // In the tree once shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return AccessTree::named(box, answerText).size() == 1; }, 2000));
  const QList<AccessNode> found = AccessTree::named(box, answerText);
  EXPECT_EQ(found.first().role, QAccessible::StaticText);
  EXPECT_EQ(found.first().iface->text(QAccessible::Description), "via Halvix AI");
  EXPECT_EQ(said.all(), QStringList{answerText});
  auto* send = box->findChild<QWidget*>("dashboard-ai-send");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(send)->text(QAccessible::Name), "Send");
  // Tab goes from the field to its Send button, not the other way round.
  EXPECT_EQ(box->composer()->nextInFocusChain(), send);
}

TEST_F(DashboardScreenTest, Shots) {
  serveHome();
  open(1000, 1100);
  load();
  shot("dashboard_1000_light");
  // The per-user cards sit in their slots with their own height.
  EXPECT_GT(find("dashboard-ai-slot")->height(), 0);
  EXPECT_GT(find("dashboard-charts-slot")->height(), 0);
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), HalvixThemeMode::dark);
  shot("dashboard_1000_dark");
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), HalvixThemeMode::light);
  screen->resize(500, 1400);
  shot("dashboard_500_light");
  EXPECT_EQ(screen->grid()->metrics().columns, 2);
  runTask(LocaleController::instance().setLocale(AppLocale("fa")));
  screen->resize(1000, 1100);
  shot("dashboard_1000_fa");
}

// Every word a tile shows comes from the reader's catalogue and its numbers
// are in the reader's digits: the hub's state pill and the cover's position
// in Arabic, German and Persian, in a window as narrow as a phone's.
TEST_F(DashboardScreenTest, TheTilesSpeakTheReadersLanguage) {
  serveHome();
  const std::pair<const char*, const char*> positions[] = {{"ar", "40%  ·  "}, {"de", "40%  ·  "}, {"fa", "۴۰٪  ·  "}};
  for (const auto& [lang, position] : positions) {
    runTask(LocaleController::instance().setLocale(AppLocale(lang)));
    open(700, 1400);
    load();
    settle();
    const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(AppLocale(lang));
    HvDeviceCard* hub = screen->grid()->tile("dashboard-tile-V1");
    ASSERT_NE(hub, nullptr) << lang;
    QStringList chips;
    for (const DashboardChip* chip : hub->findChildren<DashboardChip*>()) chips.append(chip->text());
    EXPECT_EQ(chips, QStringList{t->text(tx::dashboardVoiceHubListening)}) << lang;
    EXPECT_NE(chips.value(0), "Listening") << lang;
    HvDeviceCard* door = screen->grid()->tile("dashboard-tile-GD1");
    ASSERT_NE(door, nullptr) << lang;
    const QList<DashboardChip*> doorChips = door->findChildren<DashboardChip*>();
    ASSERT_FALSE(doorChips.isEmpty()) << lang;
    EXPECT_TRUE(doorChips.first()->text().startsWith(QString::fromUtf8(position))) << doorChips.first()->text().toStdString();
    shot(QStringLiteral("dashboard_700_%1").arg(QLatin1String(lang)));
    screen.reset();
  }
}

// Wheel steps up at the top of the page, handed out as the application hands
// them: to the widget under the pointer, then up its parents. A pull reloads
// the home, which remakes the tiles the steps land on.
TEST_F(DashboardScreenTest, TwentyWheelStepsUpAtTheTopPullOnceAndNeverReachAFreedTile) {
  serveHome();
  open(1000, 2000);  // the tiles in view without scrolling
  load();
  settle();
  auto* list = find<QScrollArea>("dashboard-list");
  auto* page = find<DashboardScaffold>("dashboard-page");
  ASSERT_TRUE(list && page);
  ASSERT_EQ(list->verticalScrollBar()->value(), 0);
  QWidget* tile = screen->grid()->tile("dashboard-tile-P1-1");
  const QPoint at = tile->mapTo(screen.get(), tile->rect().center());
  // Counts the refreshes begun; one runs until the clock has moved on.
  const auto stepsUp = [&](int steps) {
    int begun = 0;
    bool refreshing = page->isRefreshing();
    for (int i = 0; i < steps; ++i) {
      QWidget* under = screen->childAt(at);
      QWidget* current = screen->grid()->tile("dashboard-tile-P1-1");
      EXPECT_TRUE(under && current && (under == current || current->isAncestorOf(under))) << "a tile under the pointer";
      if (!under) under = screen.get();
      const QPointF local = under->mapFrom(screen.get(), QPointF(at));
      QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(under, &wheel);
      QCoreApplication::processEvents();
      if (page->isRefreshing() && !refreshing) ++begun;
      refreshing = page->isRefreshing();
    }
    return begun;
  };
  EXPECT_EQ(stepsUp(20), 1) << "ten pulls while one refresh runs make one";
  clock.advance(DashboardScaffold::refreshPause + Millis(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isRefreshing() && !state->loading(); }, 20000));
  EXPECT_EQ(stepsUp(20), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->loading(); }, 20000));
  EXPECT_EQ(screen->grid()->tileCount(), 3 * 2 + 1 + 1 + 1);
}

}  // namespace
