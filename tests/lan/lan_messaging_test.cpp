// LAN texts: what is stored, when a text counts as delivered, and which
// inbound copies are dropped.

#include "lan_world.h"

#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/lan_call_signaling.h"
#include "core/services/lan/lan_messaging.h"

#include <gtest/gtest.h>

#include <QList>

#include <stdexcept>

namespace {

// What the fake transport accepted, in sending order. A send that fails leaves no entry here.
struct SentLog {
  QList<std::pair<QString, OrderedJson>> sent;
  int failures = 0;  // the next sends that fail
};

// The recipient and payload are taken by value because a coroutine keeps copies of such parameters
// in its frame, while a reference could dangle. The log is a plain pointer and must outlive the
// task. With failures at 1, the next send throws and the one after it is recorded.
QCoro::Task<> fakeSend(SentLog* log, QString to, OrderedJson payload) {
  if (log->failures > 0) {
    --log->failures;
    throw LanPeerUnreachable(to);
  }
  log->sent.append({to, payload});
  co_return;
}

}  // namespace

// Runs LanMessaging as u1 with fakeSend in place of the network, so tests see outgoing texts in
// log, announced inbound texts in announced, and stored ones through rows().
class LanMessagingTest : public LanWorld {
protected:
  void SetUp() override {
    LanWorld::SetUp();
    // The send function captures the fixture, so TearDown unbinds it before the fixture and its
    // log are gone.
    LanMessaging::instance().bind("u1", [this](QString to, OrderedJson payload) {
      return fakeSend(&log, std::move(to), std::move(payload));
    });
    // The guard object is the connection's context. Qt drops the connection when it is destroyed,
    // so the lambda is not called on a fixture that no longer exists.
    QObject::connect(&LanMessaging::instance(), &LanMessaging::inbound, &guard,
                     [this](const LanChatMessage& m) { announced.append(m); });
  }
  void TearDown() override {
    LanMessaging::instance().unbind();
    LanWorld::TearDown();
  }
  // Owner is the account whose database is read, other the partner whose conversation is wanted. A
  // read that gives no value comes back as an empty list.
  QVariantList rows(const QString& owner, const QString& other) {
    return runTask(ChatLocalDb::getMessages(owner, other)).value_or(QVariantList());
  }
  // A failed ASSERT leaves only this helper, not the calling test, so callers still check the
  // outcome themselves.
  void receive(const QString& from, const QJsonObject& payload) {
    ASSERT_TRUE(runTask(LanMessaging::instance().handleInbound(from, payload)));
  }

  SentLog log;
  QObject guard;
  QList<LanChatMessage> announced;
};

TEST_F(LanMessagingTest, SendsThePayloadAndMarksTheTextDeliveredOnlyOnceAccepted) {
  // A fixed clock makes sentAt predictable, so the whole payload can be compared as text below.
  clock.setNowUtc(QDateTime::fromMSecsSinceEpoch(1768467600123, Qt::UTC));
  EXPECT_EQ(runTask(LanMessaging::instance().sendText("m-1", "hello", "u2")), "m-1");
  ASSERT_EQ(log.sent.size(), 1);
  EXPECT_EQ(log.sent[0].first, "u2");
  // Comparing the bytes pins the order of the fields as well as their values.
  EXPECT_EQ(OrderedJsonIo::toBytes(log.sent[0].second),
            R"({"text":"hello","clientMsgId":"m-1","sentAt":1768467600123,"to":"u2"})");
  QVariantList stored = rows("u1", "u2");
  ASSERT_EQ(stored.size(), 1);
  QVariantMap row = stored[0].toMap();
  EXPECT_EQ(row.value("body").toString(), "hello");
  EXPECT_EQ(row.value("localId").toString(), "m-1");
  EXPECT_TRUE(row.value("isDelivered").toBool());

  // Exactly one send fails. The error reaches the caller, yet the row for m-2 stays stored as
  // undelivered, which gives two rows.
  log.failures = 1;
  EXPECT_THROW(runTask(LanMessaging::instance().sendText("m-2", "again", "u2")), LanPeerUnreachable);
  stored = rows("u1", "u2");
  ASSERT_EQ(stored.size(), 2);
  // Finds the row by its id, so the check does not depend on the order in which rows are returned.
  for (const QVariant& r : stored) {
    if (r.toMap().value("localId") == "m-2") {
      EXPECT_FALSE(r.toMap().value("isDelivered").toBool());
    }
  }
  // The retry of the same text replaces its row, now delivered.
  EXPECT_EQ(runTask(LanMessaging::instance().sendText("m-2", "again", "u2")), "m-2");
  stored = rows("u1", "u2");
  // Still two rows after three calls of sendText, because the retry under m-2 took the place of
  // the failed row and did not add a third.
  ASSERT_EQ(stored.size(), 2);
  for (const QVariant& r : stored) EXPECT_TRUE(r.toMap().value("isDelivered").toBool());
}

TEST_F(LanMessagingTest, RefusesToSendWhileUnboundAndStoresNothing) {
  LanMessaging::instance().unbind();
  // Caught by hand because EXPECT_THROW checks only the type, and the message matters here too.
  // ADD_FAILURE covers the path on which nothing is thrown.
  try {
    runTask(LanMessaging::instance().sendText("m-1", "hello", "u2"));
    ADD_FAILURE() << "sent while unbound";
  } catch (const LanMessagingError& e) {
    EXPECT_STREQ(e.what(), LanMessaging::notActiveText);
  }
  EXPECT_TRUE(rows("u1", "u2").isEmpty());
}

TEST_F(LanMessagingTest, StoresEachInboundTextOnceWithItsTime) {
  // The fake clock is not advanced in this test, so a text without a usable time must carry
  // exactly this value.
  const qint64 now = clock.nowMsSinceEpoch();
  struct Case {
    const char* what;
    QJsonObject payload;
    bool kept;
    qint64 sentAt = 0;
  };
  // The order of the cases matters: they share one LanMessaging, and the repeated in-1 is a
  // duplicate only because the first case was taken.
  const QList<Case> cases = {
      {"a number", {{"text", "a"}, {"clientMsgId", "in-1"}, {"sentAt", QJsonValue(qint64(1700000000000))}}, true, 1700000000000},
      {"digits as text", {{"text", "b"}, {"clientMsgId", "in-2"}, {"sentAt", "1700000000001"}}, true, 1700000000001},
      {"no time", {{"text", "c"}, {"clientMsgId", "in-3"}}, true, now},
      {"a time that is no number", {{"text", "d"}, {"clientMsgId", "in-4"}, {"sentAt", "soon"}}, true, now},
      {"the same id again", {{"text", "a"}, {"clientMsgId", "in-1"}}, false},
      {"no text", {{"clientMsgId", "in-5"}}, false},
      {"no id", {{"text", "e"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    announced.clear();
    // This also asserts that the task completes, so a duplicate or an incomplete payload is
    // dropped quietly and not reported to the sender as an error.
    receive("u2", c.payload);
    if (!c.kept) {
      EXPECT_TRUE(announced.isEmpty());
      continue;
    }
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].from, "u2");
    EXPECT_EQ(announced[0].to, "u1");
    EXPECT_EQ(announced[0].sentAt, c.sentAt);
  }
  const QVariantList stored = rows("u1", "u2");
  // Four of the seven cases are kept: in-1 to in-4.
  ASSERT_EQ(stored.size(), 4);
  for (const QVariant& r : stored) EXPECT_EQ(r.toMap().value("from").toString(), "u2");
}

// A received text lands in its sender's conversation under an id of that
// sender, whatever id it names; a text that would take another's id is
// refused and changes nothing.
TEST_F(LanMessagingTest, AnInboundTextNeverTouchesARowOfAnotherConversation) {
  // A pinned row in u3's conversation under a plain id. The first case sends that same id from u2.
  const QVariantMap pinned{{"from", "u3"}, {"to", "u1"}, {"body", "the pinned one"}, {"type", "text"},
                           {"timestamp", qint64(1700000000000)}, {"messageId", "srv-1"}, {"isPinned", true}};
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage("u1", pinned)));
  // A row of u3's conversation already under the id u2's text would get.
  QVariantMap squatted = pinned;
  // The copy keeps u3 as sender and stays pinned; only its id and body change. The id is computed
  // as LanMessaging would for u2's text, so that text meets an occupied row.
  squatted["messageId"] = LanMessaging::inboundRowId("u2", "taken");
  squatted["body"] = "u3's own";
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage("u1", squatted)));

  struct Case {
    const char* what;
    QString from;
    QString clientMsgId;
    bool kept;
  };
  // These cases also build on each other: u4 reuses the id fresh, which u2 took just before.
  const QList<Case> cases = {
      {"the id of a stored row", "u2", "srv-1", true},
      {"an id whose row is elsewhere", "u2", "taken", false},
      {"a fresh id", "u2", "fresh", true},
      {"another sender's id", "u4", "fresh", false},
      // Told apart although "lan:" + sender + ":" + id would be the same.
      {"an id with a colon", "u2", "x:y", true},
      {"a sender with a colon", "u2:x", "y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    announced.clear();
    // The body names the sender, so the check on u3's rows below can tell if u2's text has
    // overwritten one.
    const QJsonObject payload{{"text", "from " + c.from}, {"clientMsgId", c.clientMsgId}};
    if (c.kept) {
      receive(c.from, payload);
      EXPECT_EQ(announced.size(), 1);
    } else {
      // A conflict over an id throws, unlike the duplicate of a text already received from the
      // same sender, which is dropped without an error.
      EXPECT_THROW(runTask(LanMessaging::instance().handleInbound(c.from, payload)), LanMessagingError);
      EXPECT_TRUE(announced.isEmpty());
    }
  }

  const QVariantList u3 = rows("u1", "u3");
  // Both rows saved at the start are there, still from u3 and still pinned.
  ASSERT_EQ(u3.size(), 2);
  for (const QVariant& r : u3) {
    EXPECT_EQ(r.toMap().value("from").toString(), "u3");
    EXPECT_TRUE(r.toMap().value("isPinned").toBool());
    EXPECT_NE(r.toMap().value("body").toString(), "from u2");
  }
  const QVariantList u2 = rows("u1", "u2");
  // The three kept texts of u2: srv-1, fresh and x:y. The refused one, taken, left no row.
  ASSERT_EQ(u2.size(), 3);
  QStringList ids;
  for (const QVariant& r : u2) ids << r.toMap().value("id").toString();
  ids.sort();
  // The text srv-1 got a row id of its own, so u3's srv-1 was never in its way. The id lan:u2:x:y
  // belongs to u2's text x:y, so the text y from sender u2:x needs a different one, and the next
  // check finds that row as well.
  EXPECT_EQ(ids, (QStringList{"lan:u2:fresh", "lan:u2:srv-1", "lan:u2:x:y"}));
  EXPECT_EQ(rows("u1", "u2:x").size(), 1);
  EXPECT_TRUE(rows("u1", "u4").isEmpty());
}

// Without a database every store fails at once, which keeps thousands of
// texts quick.
class LanMessagingWithoutDatabaseTest : public LanMessagingTest {
protected:
  bool selectsMessageDatabase() const override { return false; }
};

// Sending remembers the id of the text, and the same memory filters what comes in, so an own text
// that is echoed back is not announced.
TEST_F(LanMessagingWithoutDatabaseTest, DropsAnInboundCopyOfAnOwnTextAndKeepsTheSeenSetBounded) {
  ASSERT_TRUE(runTask(LanMessaging::instance().sendText("mine", "hello", "u2")).has_value());
  // The drop must happen before any attempt to store, because here storing fails and would make
  // handleInbound throw.
  receive("u2", {{"text", "echo"}, {"clientMsgId", "mine"}});
  EXPECT_TRUE(announced.isEmpty());

  // Texts sent go out even when they cannot be stored, and are remembered.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // The loop includes its upper bound, so it sends seenCapacity + 1 texts. Together with mine that
  // is two ids too many, and the two oldest go. With a capacity of 3, mine and bulk-0 to bulk-3
  // make five ids, and bulk-1 to bulk-3 remain.
  for (int i = 0; i <= LanMessaging::seenCapacity; ++i)
    ASSERT_TRUE(runTask(LanMessaging::instance().sendText(QStringLiteral("bulk-%1").arg(i), "t", "u2")));
  qInstallMessageHandler(previous);
  EXPECT_EQ(LanMessaging::instance().seenCount(), LanMessaging::seenCapacity);
  EXPECT_FALSE(LanMessaging::instance().hasSeen("mine"));
  EXPECT_FALSE(LanMessaging::instance().hasSeen("bulk-0"));
  EXPECT_TRUE(LanMessaging::instance().hasSeen(QStringLiteral("bulk-%1").arg(LanMessaging::seenCapacity)));
}

// A text that could not be kept is neither announced nor taken for seen: the
// sender learns of the failure and may send it again.
TEST_F(LanMessagingWithoutDatabaseTest, AnInboundTextThatCannotBeStoredFailsAndIsNotRemembered) {
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  EXPECT_THROW(runTask(LanMessaging::instance().handleInbound("u2", {{"text", "hi"}, {"clientMsgId", "in-1"}})),
               LanMessagingError);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(announced.isEmpty());
  // Had the id been remembered before the store failed, the sender's second try would be dropped
  // as a duplicate and the text lost.
  EXPECT_FALSE(LanMessaging::instance().hasSeen("in-1"));
}

// The own text's delivery mark reaches its own row only: a server message of
// another conversation under the same id stays undelivered.
TEST_F(LanMessagingTest, AnAcceptedTextIsMarkedDeliveredInItsConversationOnly) {
  // Own texts are stored under the id they were sent with, so m-9 stands for two different
  // messages here: this one from u3 and the one to u2 below.
  const QVariantMap server{{"from", "u3"}, {"to", "u1"}, {"body", "from the server"}, {"type", "text"},
                           {"timestamp", qint64(1700000000000)}, {"messageId", "m-9"}, {"isDelivered", false}};
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage("u1", server)));
  ASSERT_TRUE(runTask(LanMessaging::instance().sendText("m-9", "over the LAN", "u2")));
  const QVariantList u3 = rows("u1", "u3");
  // One row with its old body shows that the text to u2 neither replaced this message nor landed
  // in u3's conversation.
  ASSERT_EQ(u3.size(), 1);
  EXPECT_FALSE(u3[0].toMap().value("isDelivered").toBool());
  EXPECT_EQ(u3[0].toMap().value("body").toString(), "from the server");
}

// Only adding: a received text never rewrites a row, not even a LAN row of
// the same sender that an earlier run stored under the same id.
TEST_F(LanMessagingTest, AReceivedTextOnlyEverAddsARow) {
  // Saved directly to the database, so LanMessaging has not seen the id again. The refusal
  // therefore has to come from the stored row and not from the set of seen ids.
  const QVariantMap earlier{{"from", "u2"}, {"to", "u1"}, {"body", "kept as it was"}, {"type", "text"},
                            {"timestamp", qint64(1700000000000)},
                            {"messageId", LanMessaging::inboundRowId("u2", "again")}, {"isPinned", true}};
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage("u1", earlier)));
  // Here a repeated id is an error and not a quiet drop, and the text is not announced either.
  EXPECT_THROW(runTask(LanMessaging::instance().handleInbound("u2", {{"text", "rewritten"}, {"clientMsgId", "again"}})),
               LanMessagingError);
  EXPECT_TRUE(announced.isEmpty());
  const QVariantList u2 = rows("u1", "u2");
  ASSERT_EQ(u2.size(), 1);
  EXPECT_EQ(u2[0].toMap().value("body").toString(), "kept as it was");
  EXPECT_TRUE(u2[0].toMap().value("isPinned").toBool());
}

TEST_F(LanMessagingWithoutDatabaseTest, AFailedStoreIsReported) {
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  EXPECT_THROW(runTask(LanMessaging::instance().handleInbound("u2", {{"text", "hi"}, {"clientMsgId", "in-1"}})),
               LanMessagingError);
  qInstallMessageHandler(previous);
  // One failed store leaves exactly one crash report under this name, in addition to the error
  // that the caller gets.
  EXPECT_EQ(crashes->at("lan.message.store").size(), 1);
}
