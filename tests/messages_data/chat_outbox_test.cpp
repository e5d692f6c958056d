// The outbox against the direct-message hub of the fake backend and a real
// message database: order, the retry schedule, giving up, manual retry,
// restarts, the memory queue, drops mid-pass, texts that may or may not have
// arrived, and account switches.

#include "chat_db/chat_db_fixture.h"
#include "features/messages/data/chat_outbox.h"
#include "core/services/ai_chat/chat_send_recovery.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_exception.h"
#include "support/fake_hub.h"

#include <QSignalSpy>

namespace {

// Drives the outbox through a fake hub whose handlers decide whether a text is recorded, refused
// or left unanswered. A test writes texts, then lets a connection or a flush start a pass, and
// waits on what the hub recorded and on the status signals. The message table is checked over a
// second database connection, so rows are judged by what was committed. Retry delays run on the
// test clock, while the waits for traffic use real time and keep the event loop turning. A restart
// or a second sign-in in mid-test shows what outlives the process or the account.
class ChatOutboxTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    // Echo every text the way the hub does, answering after the echo.
    chatHub.onInvoke("SendMessage", [this](const QJsonArray& args) {
      // Counts down per invocation: with 5, the first five fail and the sixth is recorded. A
      // refused text shows up in sends() but not in delivered.
      if (refusals > 0) {
        --refusals;
        return HubAnswer::fail("refused");
      }
      delivered << args[1].toString();
      return HubAnswer::ok();
    });
    // serverCopy is read when the hub is asked, not here, so a test can fill it at any time before
    // the connection that needs it.
    chatHub.onInvoke("GetMessagesSince", [this](const QJsonArray&) { return HubAnswer::ok(serverCopy); });
  }

  ChatOutbox& outbox() { return ChatOutbox::instance(); }
  DMSSignalRService& dms() { return DMSSignalRService::instance(); }

  // Call it before the first enqueue, or the "queued" events are lost. A second call on the same
  // outbox would add a second connection and record each event twice.
  void watch() {
    events.clear();
    QObject::connect(&outbox(), &ChatOutbox::sendStatusChanged, &outbox(),
                     [this](const QString& id, const QString&, const QString& status) { events << status + " " + id; });
  }
  QString enqueue(const QString& body, const QString& user = "u1") {
    return taskResult(outbox().enqueueText(body, user, std::nullopt, "peer"));
  }
  // The outbox is touched first so that it exists before the hub comes up: the tests count on the
  // connection itself starting a pass.
  void connectHub() {
    (void)outbox();
    taskResult(dms().connect(), Millis(10000));
    ASSERT_TRUE(dms().connected());
  }
  static bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // The count is a lower bound, so a text sent twice passes here and is caught by the exact
  // comparison that follows.
  bool waitForDelivered(int n) { return QTest::qWaitFor([&] { return delivered.size() >= n; }, 5000); }
  bool waitForEvents(int n) { return QTest::qWaitFor([&] { return events.size() >= n; }, 5000); }
  // Counts each SendMessage that reached the hub over the whole test, refused and unanswered ones
  // included, across reconnects. A test that needs a part of it takes a count beforehand.
  int sends() const {
    int n = 0;
    for (const auto& i : chatHub.invocations()) n += i.target == "SendMessage";
    return n;
  }
  // Rows of every user and state count, so a text that was given up on still shows here.
  static int outboxRows() {
    RawDb db(ChatLocalDb::databasePath());
    // The outbox may be writing while the test looks.
    db.exec("PRAGMA busy_timeout = 2000");
    return db.value("SELECT COUNT(*) FROM outbox").toInt();
  }

  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  QStringList delivered;
  QStringList events;
  int refusals = 0;
  QJsonArray serverCopy;
};

}  // namespace

TEST_F(ChatOutboxTest, TextsWrittenOfflineGoOutInOrderOnceTheHubIsUp) {
  watch();
  const QString a = enqueue("first");
  const QString b = enqueue("second");
  EXPECT_TRUE(a.startsWith("obx-"));
  taskResult(outbox().flush());
  EXPECT_EQ(sends(), 0) << "nothing goes out while the hub is down";
  connectHub();
  // Two "queued" and two "sent". Waiting for the events rather than for delivered matters, because
  // the hub records a text before it answers.
  ASSERT_TRUE(waitForEvents(4));
  EXPECT_EQ(delivered, (QStringList{"first", "second"}));
  EXPECT_EQ(events, (QStringList{"queued " + a, "queued " + b, "sent " + a, "sent " + b}));
  // Read right after the last "sent", so a row has to be gone by the time its status is signalled.
  EXPECT_EQ(outboxRows(), 0);

  // Over a new connection later, in order again.
  chatHub.dropAll();
  // The drop must be noticed before the next text is written, or that text could still be tried on
  // the old connection.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dms().connected(); }, 5000));
  const QString c = enqueue("third");
  taskResult(outbox().flush());
  taskResult(dms().connect(), Millis(10000));
  ASSERT_TRUE(waitForDelivered(3));
  EXPECT_EQ(delivered.last(), "third");
}

TEST_F(ChatOutboxTest, RetriesAfter2_4_8_16SecondsThenGivesUpAndSendsTheRest) {
  watch();
  // One first attempt and four retries are refused, which uses up the whole schedule for the first
  // row.
  refusals = 5;
  const QString a = enqueue("stubborn");
  const QString b = enqueue("behind");
  connectHub();
  // A single send although two texts wait: a row due for a retry holds back the one behind it,
  // which keeps the order.
  ASSERT_TRUE(waitUntil([&] { return sends() == 1 && outbox().retryArmed(); }));
  for (const int seconds : {2, 4, 8, 16}) {
    // The retry is armed once the refusal came back.
    ASSERT_TRUE(waitUntil([&] { return outbox().retryArmed(); }));
    const int before = sends();
    clock.advance(Millis(seconds * 1000 - 1));
    // Real time for a timer that fired too early to reach the hub; without it the count would be
    // read before a wrong send could arrive.
    QTest::qWait(50);
    EXPECT_EQ(sends(), before) << "too early before the " << seconds << " s retry";
    clock.advance(Millis(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sends() == before + 1; }, 5000)) << seconds;
  }
  // The fifth failure gives up on that row, and the row behind it goes in the same pass.
  ASSERT_TRUE(waitForDelivered(1));
  EXPECT_EQ(delivered, QStringList{"behind"});
  ASSERT_TRUE(waitForEvents(4));
  EXPECT_EQ(events.mid(2), (QStringList{"failed " + a, "sent " + b}));
  // The text behind has no state any more because its row left with the send; the failed one stays
  // so that it can be retried by hand.
  EXPECT_EQ(taskResult(outbox().statesForThread("u1", "peer")), (QHash<QString, QString>{{a, "failed"}}));

  // A manual retry is one attempt.
  refusals = 1;
  taskResult(outbox().retry(a, "u1"));
  ASSERT_TRUE(waitUntil([&] { return events.size() == 5; }));
  // Five refused attempts, one send of "behind" and one manual retry make 7.
  EXPECT_EQ(sends(), 7);
  EXPECT_FALSE(outbox().retryArmed());
  EXPECT_EQ(events.last(), "failed " + a);
  taskResult(outbox().retry(a, "u1"));
  ASSERT_TRUE(waitForDelivered(2));
  EXPECT_EQ(delivered.last(), "stubborn");
  EXPECT_EQ(outboxRows(), 0);
}

TEST_F(ChatOutboxTest, AnEnqueueDuringAPassIsSentByThatFlush) {
  connectHub();
  // The first text is left without an answer, which holds the pass open until the test completes
  // the invocation itself.
  chatHub.onInvoke("SendMessage", [this](const QJsonArray& args) {
    delivered << args[1].toString();
    return delivered.size() == 1 ? HubAnswer::none() : HubAnswer::ok();
  });
  enqueue("one");
  auto pass = startVoid(outbox().flush());
  ASSERT_TRUE(chatHub.waitForInvocations(1));
  enqueue("two");
  taskResult(outbox().flush());  // returns at once: a pass is running
  QTest::qWait(100);
  // Both the enqueue and the flush have asked for a pass by now, and neither may overtake the open
  // invocation.
  EXPECT_EQ(sends(), 1);
  chatHub.complete(chatHub.invocations().last().invocationId, HubAnswer::ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pass.done(); }, 5000));
  ASSERT_TRUE(waitForDelivered(2));
  EXPECT_EQ(delivered, (QStringList{"one", "two"}));
}

TEST_F(ChatOutboxTest, AHubClosingMidPassReportsNothingSentAndSettlesLater) {
  connectHub();
  watch();
  // The hub has the text but the sender can't know it, which is the doubt this test is about.
  chatHub.onInvoke("SendMessage", [this](const QJsonArray& args) {
    delivered << args[1].toString();
    return HubAnswer::none();
  });
  const QString a = enqueue("maybe");
  auto pass = startVoid(outbox().flush());
  ASSERT_TRUE(chatHub.waitForInvocations(1));
  chatHub.dropAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pass.done(); }, 5000));
  EXPECT_EQ(events, QStringList{"queued " + a}) << "no \"sent\" for a text whose answer never came";
  EXPECT_EQ(taskResult(outbox().statesForThread("u1", "peer")).value(a), "queued");

  // The server holds it: the next connection settles it without sending it again.
  serverCopy = QJsonArray{QJsonObject{{"id", "m9"}, {"from", "u1"}, {"to", "peer"}, {"body", "maybe"}}};
  // This handler records nothing, so sends() is what shows that no second invocation was made.
  chatHub.onInvoke("SendMessage", HubAnswer::ok());
  taskResult(dms().connect(), Millis(10000));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(events.last(), "sent " + a);
  EXPECT_EQ(sends(), 1);
  EXPECT_EQ(outboxRows(), 0);
}

TEST_F(ChatOutboxTest, ATextLeftInFlightByACrashIsSentOnceAfterTheRestart) {
  struct Case {
    const char* name;
    QJsonArray copy;  // the server's messages since the text was written
    int sendsAfter;
  };
  // A match needs the same sender, body and reply target. The first row matches although its keys
  // are capitalised, so nothing is sent; the peer's identical text and the one replying to "x"
  // don't count, so the text goes out once.
  const Case cases[] = {
      {"the server has it", {QJsonObject{{"From", "u1"}, {"body", "crash"}, {"Id", "m1"}}}, 0},
      {"the server has not", {QJsonObject{{"from", "peer"}, {"body", "crash"}, {"id", "m2"}}}, 1},
      {"only another reply target", {QJsonObject{{"from", "u1"}, {"body", "crash"}, {"reply", QJsonObject{{"id", "x"}}}}}, 1},
  };
  for (const auto& c : cases) {
    const QString id = enqueue("crash");
    // Puts the row in the state a crash during a send leaves behind. Without a WHERE it touches
    // every row, which works because each case ends with an empty table.
    RawDb(ChatLocalDb::databasePath()).exec("UPDATE outbox SET state = 'sending'");
    restartApp();
    signIn("u1");
    delivered.clear();
    // Taken after the restart, so that only sends made while settling the text are counted.
    const int before = sends();
    serverCopy = c.copy;
    connectHub();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outboxRows() == 0; }, 5000)) << c.name;
    EXPECT_EQ(sends() - before, c.sendsAfter) << c.name;
    (void)id;
  }
}

TEST_F(ChatOutboxTest, AnUnreadableServerCopyKeepsTheTextInFlight) {
  enqueue("unsure");
  RawDb(ChatLocalDb::databasePath()).exec("UPDATE outbox SET state = 'sending'");
  restartApp();
  signIn("u1");
  // With no readable copy the outbox can't tell whether the text arrived, so it must neither send
  // nor drop it, only try again later.
  chatHub.onInvoke("GetMessagesSince", HubAnswer::fail("busy"));
  connectHub();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outbox().retryArmed(); }, 5000));
  EXPECT_EQ(sends(), 0);
  EXPECT_EQ(outboxRows(), 1);
  // An empty list is a real answer: the server has not got the text, so after the first delay of 2
  // s it is sent.
  chatHub.onInvoke("GetMessagesSince", HubAnswer::ok(QJsonArray{}));
  clock.advance(Millis(2000));
  ASSERT_TRUE(waitForDelivered(1));
  EXPECT_EQ(delivered, QStringList{"unsure"});
}

TEST_F(ChatOutboxTest, TextsSurviveARestart) {
  enqueue("kept");
  // The hub has not been up yet, so the text can only come from the table.
  restartApp();
  signIn("u1");
  connectHub();
  ASSERT_TRUE(waitForDelivered(1));
  EXPECT_EQ(delivered, QStringList{"kept"});
}

TEST_F(ChatOutboxTest, AStoreThatFailsMidRunCarriesOnInMemory) {
  watch();
  enqueue("stored");
  connectHub();
  ASSERT_TRUE(waitForEvents(2));
  events.clear();
  // The first text is already out. Losing the table makes the next write fail, and the outbox has
  // to notice that within the enqueue and still report "queued".
  RawDb(ChatLocalDb::databasePath()).exec("DROP TABLE outbox");
  const QString a = enqueue("in memory");
  EXPECT_TRUE(outbox().storeFailed());
  EXPECT_EQ(events, QStringList{"queued " + a});
  taskResult(outbox().flush());
  ASSERT_TRUE(waitForDelivered(2));
  EXPECT_EQ(delivered, (QStringList{"stored", "in memory"}));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(events.last(), "sent " + a);
}

TEST_F(ChatOutboxTest, AnAccountSwitchTakesNothingAcross) {
  connectHub();
  // The enqueue's own pass and the flush below may each send once before the
  // retry is armed: both are refused, so the text is still u1's to send.
  refusals = 2;
  enqueue("for u1 only");
  taskResult(outbox().flush());
  ASSERT_TRUE(waitUntil([&] { return outbox().retryArmed(); }));
  signIn("u2", "access-2");
  chatHub.onInvoke("GetMessagesSince", HubAnswer::ok(QJsonArray{}));
  connectHub();
  ASSERT_EQ(dms().connectedUserId(), "u2");
  // Well past the longest delay of 16 s, so a retry left armed for u1 would have come due.
  clock.advance(Millis(60000));
  QTest::qWait(100);
  taskResult(outbox().flush("u1"));
  taskResult(outbox().flush());
  EXPECT_TRUE(delivered.isEmpty()) << "u1's text never goes out over u2's connection";
  // Covers every call on the second connection, so it also catches a send that a leftover refusal
  // kept out of delivered.
  for (const auto& i : chatHub.invocations()) EXPECT_NE(i.connection, 2) << i.target.toStdString();
  EXPECT_TRUE(taskResult(outbox().statesForThread("u2", "peer")).isEmpty());
}

TEST_F(ChatOutboxTest, ADroppedConnectionIsRecognised) {
  connectHub();
  chatHub.onInvoke("SendMessage", HubAnswer::none());
  std::optional<QString> text;
  // The coroutine reads its captures from the lambda object, so that is a named local which
  // outlives the suspended call.
  auto send = [&]() -> QCoro::Task<> {
    try {
      co_await dms().sendText("peer", "x");
    } catch (const HubException& e) {
      // The text is kept because the exception ends with the handler; it also tells the wait below
      // that the call has failed.
      text = e.text();
      EXPECT_TRUE(ChatSendRecovery::isConnectionDropped(e));
    }
  };
  auto running = startVoid(send());
  ASSERT_TRUE(chatHub.waitForInvocations(1));
  chatHub.dropAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 5000));
  EXPECT_TRUE(ChatSendRecovery::isConnectionDropped(*text)) << text->toStdString();
}

// Same hub and helpers, but the outbox has no table from the start, unlike the test where it loses
// one midway.
class ChatOutboxWithoutStore : public ChatOutboxTest {
protected:
  bool selectsMessageDatabase() const override { return false; }
};

TEST_F(ChatOutboxWithoutStore, TextsGoOutFromMemory) {
  watch();
  const QString a = enqueue("no database");
  EXPECT_TRUE(a.startsWith("obx-"));
  EXPECT_EQ(events, QStringList{"queued " + a});
  connectHub();
  ASSERT_TRUE(waitForDelivered(1));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(events.last(), "sent " + a);
}
