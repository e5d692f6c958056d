// A message for a conversation that is not open, counted in the inbox the
// screen shows: the conversation's tile, the sidebar's total and the app's
// direct-message count move together, and an open conversation's do not;
// and what waited is counted from the sign-in, as the page counts it.

#include "messages_compose/thread_row_list.h"
#include "messages_screen/messages_screen_world.h"

#include "core/runtime/async.h"
#include "core/services/realtime/unread_service.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/presentation/controller/dm_live_events.h"
#include "features/messages/services/inbox_unread_total.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using InboxCountsTest = MessagesScreenWorld;

}  // namespace

TEST_F(InboxCountsTest, AMessageForAClosedChatRaisesItsTileTheSidebarAndTheAppCount) {
  serveConversations(3, 3);
  make();
  ASSERT_TRUE(startAndSettle());
  DmLiveEvents live("me");
  live.setUnreadSink([this](const QString& id) { controller->raiseUnread(id); });
  taskResult(live.start(), Millis(10000));
  ThreadRowList rows;
  live.openConversation("p00", &rows);
  const int tileBefore = controller->unreadFor("p01");
  const int totalBefore = MessagesHomeController::sidebarTotal(controller->unreadCounts());
  QStringList changedTiles;
  QObject::connect(controller.get(), &MessagesHomeController::entryChanged, controller.get(),
                   [&](const QString& id) { changedTiles << id; });

  chatHub.sendEvent("DirectMessageReceived", QJsonArray{QJsonObject{{"id", "x1"}, {"from", "p01"}, {"to", "me"}, {"body", "hey"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->unreadFor("p01") == tileBefore + 1; }));
  EXPECT_EQ(MessagesHomeController::sidebarTotal(controller->unreadCounts()), totalBefore + 1);
  EXPECT_EQ(UnreadService::instance().dmCount().value(), totalBefore + 1);
  EXPECT_TRUE(changedTiles.contains("p01"));

  // The open conversation's message is read where it lands.
  const int openBefore = controller->unreadFor("p00");
  chatHub.sendEvent("DirectMessageReceived", QJsonArray{QJsonObject{{"id", "x2"}, {"from", "p00"}, {"to", "me"}, {"body", "yo"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return rows.list.size() == 1; }));
  EXPECT_EQ(controller->unreadFor("p00"), openBefore);
  EXPECT_EQ(UnreadService::instance().dmCount().value(), totalBefore + 1);
}

TEST_F(InboxCountsTest, TheBadgeCountsWhatWaitedBeforeTheMessagesPageOpensAsThatPageCountsIt) {
  // Six conversations with 0, 1, 2, 3, 0, 1 unread; "p03" is muted.
  serveConversations(6, 6);
  ChatNotificationPrefs::instance().mute("p03", ChatMuteDuration::always);
  UnreadService::instance().setDmCount(0);
  ASSERT_TRUE(runTask(InboxUnreadTotal::publish(), Millis(10000)));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 4);

  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 4) << "the page, once open, agrees";
  EXPECT_EQ(MessagesHomeController::sidebarTotal(controller->unreadCounts()), 4);

  // An inbox that cannot be read leaves the badge as it was.
  backend.on("GET", "/DirectMessage/conversations", FakeReply::json(QJsonObject{{"success", false}}, 500));
  ASSERT_TRUE(runTask(InboxUnreadTotal::publish(), Millis(10000)));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 4);
}

// 45 conversations are three of the server's pages; the list shows the
// first. The badge, the page's own total and the count after a restart are
// one number: every conversation's, whether its page was reached or not.
TEST_F(InboxCountsTest, OneCountOverMoreConversationsThanAPageAndAfterARestart) {
  serveConversations(45, 45);
  int whole = 0;
  for (int i = 0; i < 45; ++i) whole += i % 4;  // each conversation's unread count, as served
  UnreadService::instance().setDmCount(0);
  ASSERT_TRUE(runTask(InboxUnreadTotal::publish(), Millis(10000)));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), whole) << "before the messages page opens";

  make();
  ASSERT_TRUE(startAndSettle());
  ASSERT_LT(controller->conversations().size(), 45) << "the list holds only its first page";
  ASSERT_TRUE(driveUntil(clock, [&] { return MessagesHomeController::sidebarTotal(controller->unreadTotals()) == whole; }));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), whole);

  // Reading one conversation the list has not reached yet takes its count off everywhere.
  controller->openChat(QVariantMap{{"userId", "p43"}, {"displayName", "Person 43"}});
  EXPECT_EQ(UnreadService::instance().dmCount().value(), whole - 43 % 4);
  EXPECT_EQ(MessagesHomeController::sidebarTotal(controller->unreadTotals()), whole - 43 % 4);
  controller->closeChat();

  // A restart with the server away: the store counts them all from the first frame.
  close();
  UnreadService::instance().setDmCount(0);
  backend.on("GET", "/DirectMessage/conversations", FakeReply::json(QJsonObject{{"success", false}}, 500));
  ASSERT_TRUE(runTask(InboxUnreadTotal::publish(), Millis(10000)));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), whole - 43 % 4) << "the badge after a restart";
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(MessagesHomeController::sidebarTotal(controller->unreadTotals()), whole - 43 % 4) << "the page after a restart";
  EXPECT_EQ(UnreadService::instance().dmCount().value(), whole - 43 % 4);
}

// A message heard live while the server's pages are read raises the badge at
// once, and the server's count is the badge's when it answers: a raise is not
// a newer count of the page's, which would have left the badge at 1.
TEST_F(InboxCountsTest, AMessageHeardWhileThePagesAreReadLeavesTheServersCount) {
  backend.on("GET", "/DirectMessage/conversations", [](const RecordedRequest& r) {
    const int from = r.query.queryItemValue("from").toInt();
    QJsonArray items;
    for (int i = from; i < 6; ++i) items.append(item(i));
    return ok(QJsonObject{{"conversations", items}, {"total", 6}}).after(Millis(1000));
  });
  UnreadService::instance().setDmCount(0);
  fireAndForget(InboxUnreadTotal::publish(), QStringLiteral("test.unread_total"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !backend.requestsTo("/DirectMessage/conversations").isEmpty(); }));
  UnreadService::instance().incrementDmCount();
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 1);
  // 0, 1, 2, 3, 0, 1 unread.
  ASSERT_TRUE(driveUntil(clock, [&] { return UnreadService::instance().dmCount().value() == 7; }))
      << UnreadService::instance().dmCount().value();

  // A total the messages page set meanwhile is newer than the server's answer.
  fireAndForget(InboxUnreadTotal::publish(), QStringLiteral("test.unread_total"));
  const qsizetype asked = backend.requestsTo("/DirectMessage/conversations").size();
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/DirectMessage/conversations").size() > asked; }));
  UnreadService::instance().setDmCount(5);
  for (int step = 0; step < 100; ++step) {
    clock.advance(Millis(30));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 5);
}
