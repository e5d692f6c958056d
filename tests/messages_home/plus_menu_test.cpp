// The plus menu and the message pages the Messages screen opens: what each
// is handed, what comes back and what the inbox does with it.

#include "messages_home_world.h"

#include "core/services/realtime/unread_service.h"
#include "features/messages/presentation/controller/messages_home_handoffs.h"

#include <QSignalSpy>

namespace {

class PlusMenu : public MessagesHomeWorld {
protected:
  // Replies that the first load should see must be registered before this call, as the archive
  // test does with its conversations.
  void start() {
    makeHome();
    ASSERT_TRUE(startAndSettle());
  }
  static QJsonObject group(const QString& id) { return QJsonObject{{"id", id}, {"name", "Team " + id}}; }
};

}  // namespace

TEST_F(PlusMenu, TheCallsViewOpensTheNewCallDialogAndNeverTheMenu) {
  start();
  // The view mode decides what the plus button does: in the calls view the dialog is there at once
  // and the menu is not asked. The messages view goes through the menu's answer, so its dialog is
  // waited for.
  controller->setViewMode(MessagesViewMode::calls);
  controller->handlePlusPressed();
  EXPECT_EQ(newCallDialogs, 1);
  EXPECT_EQ(prompt.plusAsks, 0);

  controller->setViewMode(MessagesViewMode::messages);
  prompt.plus = MessagesPlusEntry::newConversation;
  controller->handlePlusPressed();
  ASSERT_TRUE(driveUntil(clock, [&] { return newMessageDialogs == 1; }));
  EXPECT_EQ(prompt.plusAsks, 1);
  EXPECT_EQ(newCallDialogs, 1);
}

TEST_F(PlusMenu, ANewGroupLeftWithoutCreatingOpensAndReloadsNothing) {
  start();
  // Starting the screen may load groups already, so the test compares with this count instead of
  // zero.
  const qsizetype groupLoads = backend.requestsTo("/GroupChat").size();
  prompt.plus = MessagesPlusEntry::newGroup;
  ASSERT_TRUE(drive(controller->showMessagesPlusMenu()));
  // No page result was queued, so the page closes without a group and the flow ends there.
  EXPECT_EQ(pushedScreens(), QStringList{"CreateGroupScreen"});
  EXPECT_EQ(backend.requestsTo("/GroupChat").size(), groupLoads);

  // A created group reloads the groups and opens, and its page closing reloads them again.
  pageResults.push_back(group("g1"));
  ASSERT_TRUE(drive(controller->showMessagesPlusMenu()));
  EXPECT_EQ(pushedScreens(), (QStringList{"CreateGroupScreen", "CreateGroupScreen", "GroupChatScreen"}));
  EXPECT_EQ(pushed.last().input.toMap().value("group").toMap().value("id").toString(), "g1");
  EXPECT_EQ(pushed.last().input.toMap().value("fromCall"), QVariant(false));
  // The two extra loads are one after the group is created and one after its page closes. The
  // second may still be under way when the task ends, hence the wait.
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/GroupChat").size() == groupLoads + 2; }));

  prompt.plus = MessagesPlusEntry::browseGroups;
  ASSERT_TRUE(drive(controller->showMessagesPlusMenu()));
  EXPECT_EQ(pushedScreens().last(), "GroupsListScreen");
}

TEST_F(PlusMenu, OpeningAGroupClearsItsCountBeforeItsPageShows) {
  start();
  for (int i = 0; i < 5; ++i) controller->raiseUnread("g1");
  controller->raiseUnread("p09");
  ASSERT_EQ(UnreadService::instance().dmCount().value(), 6);
  // The start value of -1 makes the test fail if no page is pushed, since neither expected count
  // is negative.
  int countOnPage = -1, totalOnPage = -1;
  // The hook runs as the page is pushed, so it sees the counts at that moment. Of the total of 6,
  // the five for g1 are gone and the one for p09 remains.
  onPush = [&](const Pushed&) {
    countOnPage = controller->unreadFor("g1");
    totalOnPage = UnreadService::instance().dmCount().value();
  };
  ASSERT_TRUE(drive(controller->openGroup(group("g1"))));
  EXPECT_EQ(countOnPage, 0);
  EXPECT_EQ(totalOnPage, 1);
  // The entry is removed, not left in the map with a zero.
  EXPECT_FALSE(controller->unreadCounts().contains("g1"));
}

TEST_F(PlusMenu, ASearchResultOpensItsPersonAndScrollsToTheMessageLater) {
  start();
  QSignalSpy opened(controller.get(), &MessagesHomeController::chatOpened);
  QSignalSpy scrolled(controller.get(), &MessagesHomeController::scrollToMessageRequested);
  pageResults.push_back(QVariant::fromValue(ChatSearchResult{"stranger", "m42"}));
  // The task is started without being waited for. This lets the test look between opening the chat
  // and the later scroll; drive would run through both.
  auto task = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
  RunTaskDetail::collect<void>(controller->openGlobalSearch(), task);
  ASSERT_EQ(opened.count(), 1) << "no inbox entry is needed";
  EXPECT_EQ(opened[0][0].toMap().value("userId").toString(), "stranger");
  EXPECT_EQ(controller->activeChat()->value("userId").toString(), "stranger");
  // The scroll waits on the test clock. At 349 ms it must still be outstanding, and only then is
  // time driven on until the task is done.
  clock.advance(Millis(349));
  QCoreApplication::processEvents();
  EXPECT_EQ(scrolled.count(), 0);
  ASSERT_TRUE(driveUntil(clock, [&] { return task->done; }));
  ASSERT_EQ(scrolled.count(), 1);
  EXPECT_EQ(scrolled[0][0].toString(), "m42");

  const auto handoff = pushed.first().input.value<std::shared_ptr<ChatSearchHandoff>>();
  ASSERT_TRUE(handoff);
  EXPECT_TRUE(handoff->chatId.isEmpty());
  EXPECT_EQ(handoff->userId, "me");

  // A page closed without a result opens nothing.
  ASSERT_TRUE(drive(controller->openGlobalSearch()));
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(PlusMenu, TheArchiveDeletesEntriesInTurnAndKeepsTheOneThatFailed) {
  serveConversations(4, 4);
  // Only p01 fails, and it stands in the middle, which shows that a failure does not stop p02
  // after it.
  backend.on("DELETE", "/DirectMessage/conversation", [](const RecordedRequest& r) {
    return r.query.queryItemValue("otherUserId") == "p01" ? failing() : ok(QJsonValue());
  });
  start();
  QStringList deleted;
  // The deletions run from inside the page hook, through the function the handoff carries, while
  // the archive page is still open.
  onPush = [&](const Pushed& page) {
    const auto handoff = page.input.value<std::shared_ptr<ArchivedChatsHandoff>>();
    ASSERT_TRUE(handoff);
    QVariantList entries;
    for (const char* id : {"p00", "p01", "p02"}) entries.append(QVariantMap{{"userId", id}});
    // The page awaits its deletions before it goes.
    deleted = *drive(handoff->deleteEntries(entries));
  };
  ASSERT_TRUE(drive(controller->openArchivedChats()));
  // The page gets back only the ids that were really deleted, and the inbox drops the same ones:
  // p01 stays because it failed, p03 because it was not asked for.
  EXPECT_EQ(deleted, (QStringList{"p00", "p02"}));
  EXPECT_EQ(ids(controller->conversations()), (QStringList{"p01", "p03"}));
  QStringList order;
  for (const RecordedRequest& r : backend.requestsTo("/DirectMessage/conversation")) {
    order << r.query.queryItemValue("otherUserId");
    EXPECT_EQ(r.query.queryItems().size(), 1) << "only the peer goes";
  }
  EXPECT_EQ(order, (QStringList{"p00", "p01", "p02"}));
  EXPECT_TRUE(shown.isEmpty()) << "a failure here says nothing";
}

TEST_F(PlusMenu, ClosingMessageSettingsReloadsTheBlockedUsers) {
  start();
  // The screen may load this list at its start, so one reload is measured from here.
  const qsizetype blockedLoads = backend.requestsTo("/Report/blocked").size();
  ASSERT_TRUE(drive(controller->openMessageSettings()));
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/Report/blocked").size() == blockedLoads + 1; }));
  const auto handoff = pushed.first().input.value<std::shared_ptr<MessageSettingsHandoff>>();
  ASSERT_TRUE(handoff);
  EXPECT_EQ(handoff->userId, "me");
  EXPECT_EQ(handoff->mutedCount, 0);
  EXPECT_EQ(handoff->archivedCount, 0);
}
