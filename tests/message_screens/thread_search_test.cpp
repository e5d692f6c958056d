// The search opened from an open conversation's menu, on a real navigator:
// the thread page, the search and the shared media above it, and a chosen
// hit or item bringing its message into view when the thread shows again.

#include "messages_screen/messages_screen_world.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/screens/chat_search_screen.h"
#include "features/messages/presentation/screens/chat_shared_media_screen.h"
#include "features/messages/presentation/screens/chat_thread_opener.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "shell/navigation/app_route_table.h"

#include <QLineEdit>
#include <QPropertyAnimation>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

// A name the route table does not know still gets a page: named() yields nothing, and the table's
// unknown target is built in its place. Both branches return a built route.
std::unique_ptr<Route> threadSearchRoute(const RouteSettings& settings) {
  if (auto target = AppRouteTable::named(settings)) return AppRoutes::build(*target);
  return AppRoutes::build(AppRouteTable::unknown(settings));
}

}  // namespace

class ThreadSearchTest : public MessagesScreenWorld {
protected:
  // The three builders are registered before a test pushes anything, because the menu entries open
  // these screens through the navigator's routes.
  void SetUp() override {
    MessagesScreenWorld::SetUp();
    ChatThreadScreen::registerRoute();
    ChatSearchScreen::registerRoute();
    ChatSharedMediaScreen::registerRoute();
  }
  // The opener was given a widget that lives under host, so it is destroyed while that widget
  // still exists. The builders are then replaced with empty ones, so the registrations made in
  // SetUp do not carry over into another test, and the base world comes down last.
  void TearDown() override {
    opener.reset();
    host.reset();
    for (const char* s : {"ChatThreadScreen", "ChatSearchScreen", "ChatSharedMediaScreen"}) AppRoutes::setScreenBuilder(QString::fromLatin1(s), {});
    MessagesScreenWorld::TearDown();
  }
  // One overlapping pixel is enough, so a row cut off at an edge counts as in view. An id the
  // model does not hold has a negative index and gives false, as does a row with no valid
  // rectangle.
  bool rowInView(ChatThreadScreen* page, const QString& id) const {
    const int i = page->model()->indexOfKey(id);
    if (i < 0) return false;
    const QRect r = page->list()->visualRect(page->model()->index(i));
    return r.isValid() && r.intersects(page->list()->viewport()->rect());
  }

  std::unique_ptr<QWidget> host;
  std::unique_ptr<ChatThreadOpener> opener;
};

TEST_F(ThreadSearchTest, AHitChosenInTheSearchScrollsTheThreadToItsMessage) {
  QVariantList rows;
  const qint64 start = QDateTime(QDate(2026, 1, 12), QTime(8, 0)).toMSecsSinceEpoch();
  for (int i = 0; i < 80; ++i) {
    // Ids are padded to two digits, so i = 3 gives m03 and the last row is m79. Rows lie one
    // minute apart, from 08:00 for m00 to 09:19 for m79. Only row 3 holds the word searched for
    // later.
    QVariantMap row{{"id", QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'))},
                    {"from", i % 2 ? "me" : "amy"},
                    {"to", i % 2 ? "amy" : "me"},
                    {"body", i == 3 ? QStringLiteral("the blue lighthouse") : QStringLiteral("line %1").arg(i)},
                    {"timestamp", start + i * 60'000}};
    if (i == 2)
      row.insert("attachment", QVariantMap{{"url", "https://cdn.example.org/map.pdf"}, {"fileName", "map.pdf"}, {"kind", "file"}});
    rows << row;
  }
  // The rows are stored before the thread opens; the waits for more than 40 rows and for m79
  // depend on them.
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessages("me", "amy", rows)));

  host = std::make_unique<QWidget>();
  host->resize(1000, 760);
  auto* nav = new Navigator(host.get());
  nav->setRouteFactory(threadSearchRoute);
  nav->setGeometry(host->rect());
  // The Messages screen the thread opens from, the navigator's first page.
  RouteTarget base;
  base.screen = QStringLiteral("MessagesBase");
  base.settings = RouteSettings{"/dashboard/messages", QVariant()};
  // The lambda captures nothing and takes the navigator and the route as parameters, because a
  // coroutine keeps its parameters in its own frame while captures would die with the temporary
  // lambda. The QPointer turns null if the navigator is gone by then.
  fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
    if (n) (void)co_await n->pushRoute(std::move(r));
  }(nav, AppRoutes::build(base)), QStringLiteral("test.base"));
  host->show();
  auto* screen = new QWidget(nav);
  screen->hide();
  MessagesHomeController inbox;
  inbox.start();
  ASSERT_TRUE(driveUntil(clock, [&] { return inbox.userId() == "me"; }));
  opener = std::make_unique<ChatThreadOpener>(&inbox, screen);
  ASSERT_TRUE(drive(opener->thread()->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}})));
  ChatThreadScreen* page = nullptr;
  // The pointer is looked up afresh on each poll. While the page does not exist the && stops
  // before the model is read.
  ASSERT_TRUE(driveUntil(clock, [&] { return (page = host->findChild<ChatThreadScreen*>()) && page->model()->count() > 40; }));
  ASSERT_TRUE(driveUntil(clock, [&] { return rowInView(page, "m79"); }));
  // The thread starts at its newest message with m03 out of view, so the later check on m03 can
  // only pass after a scroll.
  EXPECT_FALSE(rowInView(page, "m03"));

  // The entry is picked by id, so its place in the menu does not matter. With no such entry
  // nothing is tapped and the wait below fails.
  for (const ThreadMenuEntry& e : opener->host().menuActions())
    if (e.id == "thread-menu-search") e.onTap();
  ChatSearchScreen* search = nullptr;
  ASSERT_TRUE(driveUntil(clock, [&] { return (search = host->findChild<ChatSearchScreen*>()) != nullptr; }));
  EXPECT_TRUE(search->controller()->inChat());
  auto* field = search->findChild<QLineEdit*>("chat-search-field");
  ASSERT_TRUE(field);
  // Upper case is typed against a lower-case body, so the hit depends on a search that ignores
  // case.
  QTest::keyClicks(field, "LIGHTHOUSE");
  ASSERT_TRUE(driveUntil(clock, [&] { return search->tileAt(0) != nullptr; }));
  QWidget* tile = search->tileAt(0);
  // The tile's name ends in the message id, which shows that the first hit is row 3.
  EXPECT_EQ(tile->objectName(), "chat-search-hit-m03");
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  // Both conditions must hold in the same poll: the search page is gone and the thread below shows
  // the hit.
  ASSERT_TRUE(driveUntil(clock, [&] { return !host->findChild<ChatSearchScreen*>() && rowInView(page, "m03"); }));
  EXPECT_TRUE(opener->thread()->isOpen());

  // The shared file, chosen among the conversation's media, comes into view the same way.
  // The reveal's scroll has ended first, so it does not take the list back up.
  ASSERT_TRUE(driveUntil(clock, [&] { return page->findChildren<QPropertyAnimation*>().isEmpty(); }));
  // Row m02 is the neighbour of m03 and may have come into view with it, so the list is sent back
  // down before the second jump is tried.
  page->list()->scrollToBottom();
  ASSERT_TRUE(driveUntil(clock, [&] { return !rowInView(page, "m02"); }));
  for (const ThreadMenuEntry& e : opener->host().menuActions())
    if (e.id == "thread-menu-media") e.onTap();
  ChatSharedMediaScreen* media = nullptr;
  ASSERT_TRUE(driveUntil(clock, [&] {
    return (media = host->findChild<ChatSharedMediaScreen*>()) && !media->controller()->isLoading();
  }));
  // Row 2 is the one row saved with an attachment, and its kind is file.
  EXPECT_EQ(media->controller()->count(ChatSharedMediaController::Tab::files), 1);
  media->selectTab(ChatSharedMediaController::Tab::files);
  QWidget* file = nullptr;
  // The item can exist before its tab is shown, so the click waits until it is visible.
  ASSERT_TRUE(driveUntil(clock, [&] { return (file = media->findChild<QWidget*>("shared-file-m02")) && file->isVisible(); }));
  QTest::mouseClick(file, Qt::LeftButton, {}, file->rect().center());
  ASSERT_TRUE(driveUntil(clock, [&] { return !host->findChild<ChatSharedMediaScreen*>(); }));
  // rowInView gives false both for a missing row and for one scrolled away. This check tells the
  // two failures apart.
  EXPECT_GE(page->model()->indexOfKey("m02"), 0);
  ASSERT_TRUE(driveUntil(clock, [&] { return rowInView(page, "m02"); }));
}
