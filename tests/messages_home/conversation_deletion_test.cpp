// Deleting a whole conversation from the inbox: how the user chose, the
// server's and this device's copies, the paging that follows, the open
// thread, the person's call logs and the one message that reports it all.

#include "messages_home_world.h"

#include "features/calls/services/call_history_store.h"
#include "features/messages/presentation/widgets/calls_tab_view.h"

#include <QAction>
#include <QJsonArray>

#include <QSignalSpy>

namespace {

class ConversationDeletion : public MessagesHomeWorld {
protected:
  // Three people in the inbox, "p01" with unread messages.
  void startWithInbox(int count = 3, int total = 3) {
    serveConversations(count, total);
    backend.on("DELETE", "/DirectMessage/conversation", ok(QJsonValue()));
    makeHome();
    ASSERT_TRUE(startAndSettle());
  }
  static CallHistoryLog call(const QString& id, const QString& peer) {
    CallHistoryLog log;
    log.id = id;
    log.peerId = peer;
    log.peerLabel = peer;
    return log;
  }
  // The server deletes every call log but those in `refused`.
  void serveCallLogDeletes(QStringList refused) {
    backend.on("DELETE", "/Call/logs/*", [refused](const RecordedRequest& r) {
      const QString id = r.path.section('/', -1);
      return refused.contains(id) ? failing() : ok(QJsonValue());
    });
  }
  QStringList storedCallIds() const {
    QStringList out;
    for (const CallHistoryLog& e : CallHistoryStore::instance().logs().value()) out << e.id;
    out.sort();
    return out;
  }
  bool cachedHas(const QString& peer) {
    const auto rows = runTask(ChatLocalDb::getConversations("me"));
    for (const QVariant& v : rows.value_or(QVariantList{}))
      if (v.toMap().value("userId").toString() == peer) return true;
    return false;
  }
};

}  // namespace

TEST_F(ConversationDeletion, TheChoiceSetsTheFlagAndTheCallLogsOutcomeCompletesTheMessage) {
  struct Case {
    const char* name;
    ConversationDeletionChoice choice;
    int logs;           // call logs held with p01
    QStringList refused;  // of "c0", "c1", "c2"
    const char* sentFlag;
    const char* text;
  };
  const QList<Case> cases = {
      {"for me, no call logs", ConversationDeletionChoice::self, 0, {}, "false", "Conversation hidden"},
      {"for everyone, all logs go", ConversationDeletionChoice::all, 3, {}, "true",
       "Conversation deleted and call logs deleted"},
      {"for me, two of three go", ConversationDeletionChoice::self, 3, {"c1"}, "false",
       "Conversation hidden; some call logs removed"},
      {"for everyone, none go", ConversationDeletionChoice::all, 2, {"c0", "c1"}, "true",
       "Conversation deleted; call logs could not be removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallHistoryStore::instance().reset();
    startWithInbox();
    ASSERT_GT(controller->unreadFor("p01"), 0);
    ASSERT_TRUE(cachedHas("p01"));
    for (int i = 0; i < c.logs; ++i) CallHistoryStore::instance().add(call("c" + QString::number(i), "p01"));
    CallHistoryStore::instance().add(call("other", "p02"));
    serveCallLogDeletes(c.refused);
    backend.clearLog();
    shown.clear();
    prompt.deletion = c.choice;

    ASSERT_TRUE(drive(controller->confirmConversationDeletion(controller->conversations().at(1).toMap())));

    const auto sent = backend.requestsTo("/DirectMessage/conversation");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "DELETE");
    EXPECT_EQ(sent[0].query.queryItemValue("userId"), "me");
    EXPECT_EQ(sent[0].query.queryItemValue("otherUserId"), "p01");
    EXPECT_EQ(sent[0].query.queryItemValue("deleteForEveryone"), c.sentFlag);
    EXPECT_EQ(shown, QStringList{c.text});
    EXPECT_EQ(ids(controller->conversations()), (QStringList{"p00", "p02"}));
    EXPECT_FALSE(controller->unreadCounts().contains("p01"));
    EXPECT_FALSE(cachedHas("p01"));
    // Every one of the person's logs left this device, also those the server kept.
    EXPECT_EQ(storedCallIds(), QStringList{"other"});
    int logDeletes = 0;
    for (const RecordedRequest& r : backend.requests())
      if (r.path.startsWith("/Call/logs/")) ++logDeletes;
    EXPECT_EQ(logDeletes, c.logs);
    EXPECT_TRUE(controller->deletingIds().isEmpty());
  }
}

TEST_F(ConversationDeletion, CancelOrADismissedDialogDeletesNothing) {
  startWithInbox();
  CallHistoryStore::instance().add(call("c0", "p01"));
  for (const std::optional<ConversationDeletionChoice> answer :
       {std::optional(ConversationDeletionChoice::cancel), std::optional<ConversationDeletionChoice>()}) {
    prompt.deletion = answer;
    ASSERT_TRUE(drive(controller->confirmConversationDeletion(controller->conversations().at(1).toMap())));
  }
  EXPECT_EQ(prompt.deletionAsks, 2);
  EXPECT_TRUE(backend.requestsTo("/DirectMessage/conversation").isEmpty());
  EXPECT_EQ(controller->conversations().size(), 3);
  EXPECT_EQ(storedCallIds(), QStringList{"c0"});
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ConversationDeletion, OnlyAFailedDeletionReportsFailureAndKeepsEverything) {
  startWithInbox();
  CallHistoryStore::instance().add(call("c0", "p01"));
  backend.on("DELETE", "/DirectMessage/conversation", failing());
  shown.clear();
  ASSERT_TRUE(drive(controller->deleteConversation(controller->conversations().at(1).toMap(), true)));
  EXPECT_EQ(shown, QStringList{"Failed to delete conversation"});
  EXPECT_EQ(controller->conversations().size(), 3);
  EXPECT_TRUE(cachedHas("p01"));
  EXPECT_EQ(storedCallIds(), QStringList{"c0"});
  EXPECT_TRUE(controller->deletingIds().isEmpty()) << "the tile comes back";

  // A deletion that went through with every call log refused is no failure.
  backend.on("DELETE", "/DirectMessage/conversation", ok(QJsonValue()));
  serveCallLogDeletes({"c0"});
  shown.clear();
  ASSERT_TRUE(drive(controller->deleteConversation(controller->conversations().at(1).toMap(), true)));
  EXPECT_EQ(shown, QStringList{"Conversation deleted; call logs could not be removed"});
}

TEST_F(ConversationDeletion, PagingMovesBackOneAndNeverBelowZero) {
  startWithInbox(45, 45);
  ASSERT_EQ(controller->conversationOffset(), 20);
  ASSERT_EQ(controller->conversationTotal(), 45);
  ASSERT_TRUE(drive(controller->deleteConversation(controller->conversations().at(3).toMap(), false)));
  EXPECT_EQ(controller->conversationOffset(), 19) << "the next page starts where the list now ends";
  EXPECT_EQ(controller->conversationTotal(), 44);
  EXPECT_EQ(controller->conversations().size(), 19);

  close();
  backend.on("GET", "/DirectMessage/conversations", ok(QJsonObject{{"conversations", QJsonArray{}}}));
  makeHome();
  ASSERT_TRUE(startAndSettle());
  ASSERT_EQ(controller->conversationOffset(), 0);
  ASSERT_TRUE(drive(controller->deleteConversation({{"userId", "ghost"}}, false)));
  EXPECT_EQ(controller->conversationOffset(), 0);
  EXPECT_EQ(controller->conversationTotal(), 0);
}

TEST_F(ConversationDeletion, ASecondRequestForThePersonWhileTheFirstRunsIsIgnored) {
  startWithInbox();
  backend.on("DELETE", "/DirectMessage/conversation", ok(QJsonValue()).after(Millis(300)));
  const QVariantMap entry = controller->conversations().at(1).toMap();
  auto first = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
  RunTaskDetail::collect<void>(controller->deleteConversation(entry, false), first);
  EXPECT_TRUE(controller->deletingIds().contains("p01"));
  ASSERT_TRUE(drive(controller->deleteConversation(entry, true)));
  ASSERT_TRUE(driveUntil(clock, [&] { return first->done; }));
  ASSERT_EQ(backend.requestsTo("/DirectMessage/conversation").size(), 1);
  EXPECT_EQ(backend.requestsTo("/DirectMessage/conversation")[0].query.queryItemValue("deleteForEveryone"), "false");
  EXPECT_EQ(shown.filter("Conversation").size(), 1);
}

TEST_F(ConversationDeletion, DeletingTheOpenConversationClosesItsThread) {
  startWithInbox();
  controller->openChat(controller->conversations().at(2).toMap());
  QSignalSpy dismissed(controller.get(), &MessagesHomeController::chatDismissed);
  ASSERT_TRUE(drive(controller->deleteConversation(controller->conversations().at(1).toMap(), false)));
  EXPECT_EQ(dismissed.count(), 0) << "another conversation stays open";
  ASSERT_TRUE(controller->activeChat());
  ASSERT_TRUE(drive(controller->deleteConversation(*controller->activeChat(), false)));
  EXPECT_FALSE(controller->activeChat());
  ASSERT_EQ(dismissed.count(), 1);
  EXPECT_EQ(dismissed[0][0].toString(), "p02");
}

// A call record deleted in the calls tab refreshes its person's preview from
// the newest stored message; a person whose messages this device does not
// hold keeps the conversation.
TEST_F(ConversationDeletion, ACallRecordDeletedInTheCallsTabLeavesThePersonsConversation) {
  const auto missed = [](const QString& id, int minute) {
    return QJsonObject{{"id", id},         {"peerUserId", "p01"}, {"direction", "incoming"}, {"callType", "voice"},
                       {"outcome", "missed"}, {"startedAt", QStringLiteral("2026-01-01T00:%1:00Z").arg(minute)}};
  };
  backend.on("GET", "/Call/logs", ok(QJsonArray{missed("c0", 30), missed("c1", 20)}));
  backend.on("DELETE", "/Call/logs/*", ok(QJsonValue()));
  startWithInbox();
  std::unique_ptr<CallsTabView> tab(CallsTabView::forInbox(controller.get()));
  ASSERT_TRUE(driveUntil(clock, [&] { return tab->model()->rowCount() == 2; }));
  const auto preview = [&] {
    for (const QVariant& v : controller->conversations())
      if (v.toMap().value("userId") == "p01") return v.toMap().value("lastMessage").toString();
    return QStringLiteral("<gone>");
  };
  ASSERT_EQ(preview(), "Missed Voice call");

  QObject owner;
  tab->rowMenuActions(0, &owner).first()->trigger();
  ASSERT_TRUE(driveUntil(clock, [&] { return tab->model()->rowCount() == 1; }));
  (void)driveUntil(clock, [] { return false; }, 200);
  EXPECT_EQ(preview(), "Missed Voice call") << "nothing stored to show instead, and the conversation stays";

  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage("me", {{"from", "p01"}, {"to", "me"}, {"body", "call me back"},
                                                      {"type", "text"}, {"timestamp", qint64(1767225000000)},
                                                      {"messageId", "m-1"}})));
  tab->rowMenuActions(0, &owner).first()->trigger();
  ASSERT_TRUE(driveUntil(clock, [&] { return preview() == "call me back"; }));
}

// The calls tab keeps the records a reload leaves out, but not those of a
// deleted conversation: they leave it with the conversation.
TEST_F(ConversationDeletion, ADeletedConversationsCallsLeaveTheCallsTab) {
  const auto call = [](const QString& id, const QString& peer) {
    return QJsonObject{{"id", id},          {"peerUserId", peer},   {"direction", "outgoing"}, {"callType", "voice"},
                       {"outcome", "ended"}, {"startedAt", "2026-01-01T00:30:00Z"}};
  };
  backend.on("GET", "/Call/logs", ok(QJsonArray{call("c0", "p01"), call("c1", "p02")}));
  serveCallLogDeletes({"c0"});
  startWithInbox();
  std::unique_ptr<CallsTabView> tab(CallsTabView::forInbox(controller.get()));
  ASSERT_TRUE(driveUntil(clock, [&] { return tab->model()->rowCount() == 2; }));
  ASSERT_TRUE(drive(controller->deleteConversation({{"userId", "p01"}}, false)));
  EXPECT_EQ(shown.last(), "Conversation hidden; call logs could not be removed");
  ASSERT_EQ(tab->model()->rowCount(), 1) << "also the record the server kept";
  EXPECT_EQ(tab->controller().callLogs().first().id, "c1");
}
