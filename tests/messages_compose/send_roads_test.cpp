// The composer's sends against the direct-message hub of the fake backend
// and a real message database: the hub with its echo before or after the
// answer, identical texts, edits, replies, the outbox with a hub that is
// down, the LAN while local-only, the conversation with oneself, and
// scheduling.

#include "messages_compose/compose_world.h"
#include "support/scoped_locale.h"

#include "features/messages/data/chat_outbox.h"
#include "features/messages/domain/message_area.h"
#include "features/messages/presentation/controller/dm_schedule_flow.h"

#include <QJsonDocument>

namespace {

using SendRoadsTest = ComposeWorld;

}  // namespace

TEST_F(SendRoadsTest, ATextIsEchoedDeliveredReadAndEditedWhicheverComesFirst) {
  struct Case {
    const char* name;
    bool echoBeforeAnswer;
    QString peer;
  };
  const Case cases[] = {{"echo before the answer", true, "peer"}, {"echo after the answer", false, "peer2"}};
  taskResult(live->start(), Millis(10000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.peer);
    rows.list.clear();
    echoFirst = c.echoBeforeAnswer;
    sendAnswer = c.echoBeforeAnswer ? HubAnswer::ok() : HubAnswer::none();
    const int nth = int(sent.size()) + 1;
    const QString serverId = "m" + QString::number(nth);
    sendText("  hello  ");
    // The row stands before the hub has answered.
    ASSERT_TRUE(waitFor([&] { return !rows.list.isEmpty(); }));
    EXPECT_EQ(sender->text(), "");
    ASSERT_TRUE(waitFor([&] { return sent.size() == nth; }));
    if (!c.echoBeforeAnswer) {
      EXPECT_TRUE(value(rows.at(0), "localId").startsWith("obx-")) << "every text goes through the outbox";
      EXPECT_EQ(value(rows.at(0), "sendStatus"), "queued") << "a clock until the server took it";
      const auto call = calls("SendMessage").last();
      chatHub.sendEvent("DirectMessageSent", QJsonArray{echoOf(call.arguments, serverId)});
      ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "id") == serverId; }));
      chatHub.complete(call.invocationId, HubAnswer::ok());
    }
    ASSERT_TRUE(sendsDone());
    ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "id") == serverId; }));
    ASSERT_EQ(rows.list.size(), 1) << "the echo confirms the row, never adds one";
    const QVariantMap row = rows.at(0);
    EXPECT_EQ(value(row, "id"), serverId);
    EXPECT_EQ(value(row, "messageId"), serverId);
    EXPECT_EQ(value(row, "body"), "hello");
    EXPECT_EQ(value(row, "to"), c.peer);
    EXPECT_FALSE(row.contains("localId"));
    EXPECT_FALSE(row.contains("sendStatus"));
    ASSERT_TRUE(waitFor([&] {
      const QVariantList db = stored(c.peer);
      return db.size() == 1 && value(db.first().toMap(), "id") == serverId;
    })) << "the database holds the server's copy only, not the local one beside it";

    chatHub.sendEvent("DirectDelivered", QJsonArray{QJsonObject{{"messageId", serverId}}});
    ASSERT_TRUE(waitFor([&] { return rows.at(0).value("isDelivered").toBool(); }));
    chatHub.sendEvent("DirectRead", QJsonArray{QJsonObject{{"reader", "someone else"}}});
    QTest::qWait(50);
    EXPECT_FALSE(rows.at(0).value("isRead").toBool()) << "only the open peer's reading counts";
    chatHub.sendEvent("DirectRead", QJsonArray{QJsonObject{{"reader", c.peer}}});
    ASSERT_TRUE(waitFor([&] { return rows.at(0).value("isRead").toBool(); }));
    chatHub.sendEvent("DirectMessageEdited", QJsonArray{QJsonObject{{"id", serverId}, {"text", "hello again"},
                                                                     {"from", "me"}, {"to", c.peer}}});
    ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "body") == "hello again"; }));
    EXPECT_TRUE(rows.at(0).value("isEdited").toBool());
    ASSERT_TRUE(waitFor([&] { return value(stored(c.peer).value(0).toMap(), "body") == "hello again"; }));
  }
}

TEST_F(SendRoadsTest, TwoIdenticalTextsAreConfirmedNewestFirst) {
  echoFirst = false;
  sendAnswer = HubAnswer::none();
  openPeer();
  sendText("same");
  sendText("same");
  ASSERT_TRUE(waitFor([&] { return rows.list.size() == 2 && sent.size() == 1; }));
  const QString newer = value(rows.at(0), "localId");
  const QString older = value(rows.at(1), "localId");
  EXPECT_NE(newer, older) << "two sends in one millisecond keep rows of their own";
  QTest::qWait(50);
  EXPECT_EQ(sent.size(), 1) << "the second waits for the first one's answer";
  const auto first = calls("SendMessage").first();
  chatHub.sendEvent("DirectMessageSent", QJsonArray{echoOf(first.arguments, "m1")});
  ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "id") == "m1"; }));
  EXPECT_EQ(value(rows.at(1), "localId"), older);
  chatHub.complete(first.invocationId, HubAnswer::ok());
  ASSERT_TRUE(waitFor([&] { return sent.size() == 2; }));
  const auto second = calls("SendMessage").last();
  chatHub.sendEvent("DirectMessageSent", QJsonArray{echoOf(second.arguments, "m2")});
  ASSERT_TRUE(waitFor([&] { return value(rows.at(1), "id") == "m2"; }));
  // An echo without an id changes nothing.
  chatHub.sendEvent("DirectMessageSent", QJsonArray{echoOf(second.arguments, "")});
  QTest::qWait(50);
  EXPECT_EQ(value(rows.at(0), "id"), "m1");
  chatHub.complete(second.invocationId, HubAnswer::ok());
  ASSERT_TRUE(sendsDone());
}

TEST_F(SendRoadsTest, RepliesCarryOnlyServerIdsAndEndWithTheSend) {
  struct Case {
    const char* name;
    QVariantMap repliedRow;
    QString sentReplyId;
    QString body;  // of the reference; empty: none
  };
  const Case cases[] = {
      {"a server row", {{"id", "m7"}, {"from", "peer"}, {"body", "question"}}, "m7", "question"},
      {"a row without server id", {{"localId", "local-1"}, {"from", "me"}, {"body", "mine"}}, "", ""},
      {"an empty voice note", {{"id", "v1"}, {"from", "peer"}, {"type", "Voice"}}, "v1", "Voice message"},
  };
  openPeer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender->setText("unsent draft");
    sender->startReply(c.repliedRow);
    EXPECT_EQ(sender->text(), "") << "a reply starts on an empty composer";
    const QVariant reference = sender->replyReference();
    EXPECT_EQ(value(reference.toMap(), "body"), c.body);
    const int before = int(calls("SendMessage").size());
    sendText("answer");
    ASSERT_TRUE(sendsDone());
    EXPECT_FALSE(sender->replyTo()) << "a send that used a reply ends it";
    ASSERT_TRUE(waitFor([&] { return calls("SendMessage").size() == before + 1; }));
    EXPECT_EQ(calls("SendMessage").last().arguments[2].toString(), c.sentReplyId);
    EXPECT_EQ(rows.at(0).contains("reply"), !c.sentReplyId.isEmpty());
  }
}

TEST_F(SendRoadsTest, AnEditGoesToTheHubAndAFailedOneKeepsItsModeAndText) {
  openPeer();
  const QVariantMap row{{"id", "m5"}, {"from", "me"}, {"to", "peer"}, {"body", "old"}};
  sender->startEdit(row);
  EXPECT_TRUE(sender->isEditing());
  EXPECT_EQ(sender->text(), "old");

  // The hub gone and not coming back: the edit stays as typed.
  chatHub.setHandshakeError("down");
  chatHub.dropAll();
  ASSERT_TRUE(waitFor([] { return !DMSSignalRService::instance().connected(); }));
  sender->setText("new");
  ASSERT_TRUE(runTask(sender->send(), Millis(15000)));
  EXPECT_TRUE(sender->isEditing());
  EXPECT_EQ(sender->text(), "new");
  ASSERT_EQ(snacks.size(), 1);
  EXPECT_TRUE(snacks.last().startsWith("Failed to edit message: ")) << snacks.last().toStdString();
  EXPECT_TRUE(calls("EditMessage").isEmpty());
  EXPECT_TRUE(rows.list.isEmpty()) << "an edit adds no row";

  // Back up: the same text goes, and the mode ends.
  chatHub.setHandshakeError({});
  ASSERT_TRUE(runTask(sender->send(), Millis(15000)));
  ASSERT_EQ(calls("EditMessage").size(), 1);
  EXPECT_EQ(calls("EditMessage").first().arguments, (QJsonArray{"m5", "new"}));
  EXPECT_FALSE(sender->isEditing());
  EXPECT_EQ(sender->text(), "");
  EXPECT_TRUE(calls("SendMessage").isEmpty());
}

TEST_F(SendRoadsTest, ATextWrittenOfflineIsQueuedThenSentOnReconnectAndRetried) {
  chatHub.setHandshakeError("down");
  taskResult(live->start(), Millis(15000));
  open("peer");
  ASSERT_FALSE(DMSSignalRService::instance().connected());
  sendText("later");
  ASSERT_TRUE(waitFor([&] { return pending.back().done(); }, 15000));
  ASSERT_EQ(rows.list.size(), 1) << "the local row makes way for the outbox's";
  const QString clientId = value(rows.at(0), "localId");
  EXPECT_TRUE(clientId.startsWith("obx-"));
  EXPECT_EQ(value(rows.at(0), "sendStatus"), "queued");
  EXPECT_EQ(snacks, QStringList{"No connection — message queued, will send automatically"});
  ASSERT_TRUE(waitFor([&] {
    const QVariantList db = stored();
    return db.size() == 1 && value(db.first().toMap(), "localId") == clientId;
  }));

  chatHub.setHandshakeError({});
  taskResult(DMSSignalRService::instance().connect(), Millis(10000));
  ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "id") == "m1"; }));
  EXPECT_EQ(sent, QStringList{"later"});

  // Refused five times, the queued text fails; a retry sends it.
  sendAnswer = HubAnswer::fail("refused");
  echoFirst = false;
  chatHub.setHandshakeError("down");
  chatHub.dropAll();
  ASSERT_TRUE(waitFor([] { return !DMSSignalRService::instance().connected(); }));
  sendText("stubborn");
  ASSERT_TRUE(sendsDone());
  const QString stubborn = value(rows.at(0), "localId");
  ASSERT_TRUE(stubborn.startsWith("obx-"));
  chatHub.setHandshakeError({});
  taskResult(DMSSignalRService::instance().connect(), Millis(10000));
  ASSERT_TRUE(driveUntil(clock, [&] { return value(rows.at(0), "sendStatus") == "failed"; }, 30000, Millis(250)));
  EXPECT_EQ(sent.count("stubborn"), 5);
  sendAnswer = HubAnswer::ok();
  echoFirst = true;
  sender->retry(rows.at(0));
  EXPECT_EQ(value(rows.at(0), "sendStatus"), "queued");
  ASSERT_TRUE(waitFor([&] { return !rows.at(0).contains("localId") && !value(rows.at(0), "id").isEmpty(); }));
  EXPECT_EQ(sent.count("stubborn"), 6);
  // A row without a client id has nothing to retry.
  sender->retry({{"id", "m1"}, {"from", "me"}});
  QTest::qWait(50);
  EXPECT_EQ(sent.count("stubborn"), 6);
}

TEST_F(SendRoadsTest, LocalOnlyTextsGoOverTheLanAndARefusedOneIsToldAndTriedAgain) {
  openPeer();
  localOnly = true;
  QStringList lan;
  bool refuse = false;
  DmSendController::Ports ports;
  ports.lanSend = [&](QString id, QString text, QString to) -> QCoro::Task<QString> {
    if (refuse) throw std::runtime_error("peer unreachable");
    lan << to + ":" + text;
    co_return id;
  };
  sender->setPorts(std::move(ports));

  sendText("over the lan");
  ASSERT_TRUE(sendsDone());
  ASSERT_TRUE(waitFor([&] { return rows.list.size() == 1 && rows.at(0).value("isDelivered").toBool(); }));
  EXPECT_EQ(lan, QStringList{"peer:over the lan"});
  EXPECT_EQ(value(rows.at(0), "transport"), "lan");
  EXPECT_FALSE(rows.at(0).contains("sendStatus")) << "taken by the peer";
  EXPECT_TRUE(calls("SendMessage").isEmpty()) << "the hub is up, but local-only texts stay on the LAN";

  refuse = true;
  sendText("kept");
  ASSERT_TRUE(sendsDone());
  ASSERT_TRUE(waitFor([&] { return !snacks.isEmpty(); }));
  // The peer's words stand isolated, so a right-to-left sentence keeps them whole.
  EXPECT_EQ(snacks, QStringList{"Failed to send on local network: \u2068peer unreachable\u2069"});
  ASSERT_EQ(rows.list.size(), 2);
  EXPECT_EQ(value(rows.at(0), "sendStatus"), "queued") << "kept, with its clock, for the next attempt";
  EXPECT_EQ(sender->text(), "");
  refuse = false;
  ASSERT_TRUE(driveUntil(clock, [&] { return lan.size() == 2; }, 15000, Millis(100)));
  EXPECT_EQ(lan.last(), "peer:kept");
  ASSERT_TRUE(waitFor([&] { return rows.at(0).value("isDelivered").toBool(); }));
  EXPECT_EQ(snacks.size(), 1);

  // With oneself nothing travels, and the row is delivered and read at once.
  open("me");
  sendText("note to self");
  ASSERT_TRUE(sendsDone());
  EXPECT_EQ(value(rows.at(0), "body"), "note to self");
  EXPECT_TRUE(rows.at(0).value("isRead").toBool());
  EXPECT_EQ(lan.size(), 2);
  EXPECT_TRUE(calls("SendMessage").isEmpty());
}

TEST_F(SendRoadsTest, BlankTextsSendNothing) {
  openPeer();
  sender->setText("   \n ");
  ASSERT_TRUE(runTask(sender->send()));
  EXPECT_EQ(sender->text(), "   \n ");
  EXPECT_TRUE(rows.list.isEmpty());
  EXPECT_TRUE(calls("SendMessage").isEmpty());
}

TEST_F(SendRoadsTest, AScheduledTextIsPostedAndClearsTheComposerOnlyWhenTaken) {
  const ScopedLocale reader("en_US");
  openPeer();
  QJsonObject posted;
  bool refuse = false;
  backend.on("POST", "/messages/schedule", [&](const RecordedRequest& r) {
    posted = QJsonDocument::fromJson(r.body).object();
    return refuse ? FakeReply::json(QJsonObject{{"success", false}, {"message", "no slots"}}, 500)
                  : FakeReply::json(QJsonObject{{"success", true}});
  });
  const QDateTime when(QDate(2027, 3, 4), QTime(17, 5), Qt::LocalTime);

  refuse = true;
  sender->setText(" later ");
  EXPECT_FALSE(taskResult(sender->schedule(when)));
  EXPECT_EQ(sender->text(), " later ");
  ASSERT_EQ(snacks.size(), 1);
  EXPECT_TRUE(snacks.last().startsWith("Failed to schedule message: ")) << snacks.last().toStdString();
  EXPECT_TRUE(snacks.last().contains("500"));

  refuse = false;
  EXPECT_TRUE(taskResult(sender->schedule(when)));
  EXPECT_EQ(posted, (QJsonObject{{"recipientUserId", "peer"},
                                 {"text", "later"},
                                 {"whenUtc", when.toUTC().toString(Qt::ISODateWithMs)}}));
  EXPECT_TRUE(posted.value("whenUtc").toString().endsWith("Z"));
  EXPECT_EQ(sender->text(), "");
  EXPECT_EQ(snacks.last(), "Message scheduled for Mar 4, 2027, 5:05 PM");
  EXPECT_TRUE(rows.list.isEmpty());
}

TEST_F(SendRoadsTest, SchedulingAsksADayThenATimeAndADismissedPickerKeepsTheText) {
  openPeer();
  int posts = 0;
  QJsonObject posted;
  backend.on("POST", "/messages/schedule", [&](const RecordedRequest& r) {
    ++posts;
    posted = QJsonDocument::fromJson(r.body).object();
    return FakeReply::json(QJsonObject{{"success", true}});
  });
  struct Case {
    const char* name;
    std::optional<QDate> day;
    std::optional<QTime> time;
    bool taken;
  };
  const QDate today = clock.nowUtc().toLocalTime().date();
  const Case cases[] = {
      {"no day", std::nullopt, QTime(9, 30), false},
      {"no time", today.addDays(2), std::nullopt, false},
      {"both", today.addDays(2), QTime(9, 30), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender->setText("wake up");
    QDate first, last;
    DmSchedulePrompts prompts;
    prompts.pickDay = [&](QDate from, QDate to) -> QCoro::Task<std::optional<QDate>> {
      first = from;
      last = to;
      co_return c.day;
    };
    prompts.pickTime = [&](QTime) -> QCoro::Task<std::optional<QTime>> { co_return c.time; };
    EXPECT_EQ(taskResult(dmScheduleComposerText(*sender, prompts)), c.taken);
    EXPECT_EQ(first, today);
    EXPECT_EQ(last, clock.nowUtc().toLocalTime().addSecs(365LL * 86400).date());
    EXPECT_EQ(sender->text(), c.taken ? "" : "wake up");
    EXPECT_EQ(posts, c.taken ? 1 : 0);
  }
  EXPECT_EQ(posted.value("whenUtc").toString(),
            QDateTime(today.addDays(2), QTime(9, 30), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs));

  // Never while editing.
  sender->startEdit({{"id", "m1"}, {"body", "old"}});
  DmSchedulePrompts asked;
  bool prompted = false;
  asked.pickDay = [&](QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
    prompted = true;
    co_return std::nullopt;
  };
  EXPECT_FALSE(taskResult(dmScheduleComposerText(*sender, asked)));
  EXPECT_FALSE(prompted);
}

TEST_F(SendRoadsTest, AStalledHubShowsTheClockForTheWholeStallAndARefusalSaysWhatHappened) {
  echoFirst = false;
  sendAnswer = HubAnswer::none();
  openPeer();
  const auto mark = [&] { return MessageArea::statusMark(rows.at(0), "me"); };
  sendText("slow");
  ASSERT_TRUE(waitFor([&] { return sent.size() == 1; }));
  // 28 s without an answer on a connection that stays up.
  for (int s = 0; s < 14; ++s) {
    chatHub.ping();
    clock.advance(Millis(2000));
    QTest::qWait(2);
    ASSERT_EQ(mark(), MessageArea::StatusMark::queued) << "a clock, never a tick, after " << 2 * (s + 1) << " s";
  }
  chatHub.complete(calls("SendMessage").last().invocationId, HubAnswer::ok());
  ASSERT_TRUE(waitFor([&] { return mark() == MessageArea::StatusMark::sent; })) << "the tick once the server took it";
  EXPECT_TRUE(snacks.isEmpty()) << "the connection was up: nothing was queued for it";

  sendAnswer = HubAnswer::fail("quota exceeded");
  sendText("refused");
  ASSERT_TRUE(waitFor([&] { return !snacks.isEmpty(); }));
  EXPECT_EQ(snacks, QStringList{"The server did not take the message (\u2068quota exceeded\u2069); it will try again"});
  EXPECT_EQ(mark(), MessageArea::StatusMark::queued);
  // Its next refusal is not said again.
  ASSERT_TRUE(driveUntil(clock, [&] { return sent.count("refused") == 2; }, 15000, Millis(250)));
  EXPECT_EQ(snacks.size(), 1);
}
