// Opening a direct conversation against the fake backend's chat hub and a
// real chat database: cached rows first, then the hub's history merged over
// them, acknowledgements, catch-up after reconnects and older pages.

#include "messages_screen_world.h"

#include "core/services/voice/thread_voice_playback.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/calls/services/call_history_store.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/presentation/controller/chat_thread_actions.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Plain C strings, so they convert to QString in calls and appear unchanged in the expected JSON,
// as in ["amy",200]. serverHistory() builds its message ids from them, "amy-0" and so on.
constexpr const char* peerA = "amy";
constexpr const char* peerB = "ben";

// Lets a test start an opening without waiting for it and see later that it ended. `peer` is taken
// by value and `entry` is a named local, so both live in the coroutine frame across the co_await.
// `thread` and `done` are bare pointers, and the caller must keep both alive until the flag is
// set.
QCoro::Task<> openAndFlag(ChatThreadController* thread, QString peer, bool* done) {
  const QVariantMap entry{{"userId", peer}};
  co_await thread->open(entry);
  *done = true;
}

}  // namespace

// Fixture around one list, `server`, that plays the server's message table. The hub handlers read
// it when a call arrives, so a test changes what the controller sees by editing the list between
// calls, or replaces a handler with another onInvoke(). What the controller asked is checked
// through invoked(), what it shows through rowIds().
class ChatThreadTest : public MessagesScreenWorld {
protected:
  void SetUp() override {
    MessagesScreenWorld::SetUp();
    // These two are accepted without touching `server`; tests look only at whether and with which
    // arguments they were called.
    chatHub.onInvoke("MarkRead", HubAnswer::ok());
    chatHub.onInvoke("AcknowledgeReceived", HubAnswer::ok());
    // Arguments are the peer and the row limit, and the answer is the newest rows up to that
    // limit.
    chatHub.onInvoke("GetMessages", [this](const QJsonArray& args) {
      return HubAnswer::ok(page(args.at(0).toString(), [](const QJsonObject&) { return true; }, args.at(1).toInt()));
    });
    // Arguments are the peer and a time. The comparison is strict, so a row stamped exactly at
    // that time is not sent again.
    chatHub.onInvoke("GetMessagesSince", [this](const QJsonArray& args) {
      const QDateTime since = QDateTime::fromString(args.at(1).toString(), Qt::ISODateWithMs);
      // What changed after `since`: new rows, and rows edited or deleted since.
      return HubAnswer::ok(page(args.at(0).toString(), [since](const QJsonObject& m) {
        // A row never edited has no changedAt. That parses to an invalid time, which Qt orders
        // before valid ones, so only its own timestamp counts.
        return at(m) > since || QDateTime::fromString(m.value("changedAt").toString(), Qt::ISODateWithMs) > since;
      }));
    });
    // The limit comes second and the time third here. The strict comparison keeps the oldest row
    // already loaded out of the next page.
    chatHub.onInvoke("GetMessagesBefore", [this](const QJsonArray& args) {
      const QDateTime before = QDateTime::fromString(args.at(2).toString(), Qt::ISODateWithMs);
      return HubAnswer::ok(page(args.at(0).toString(), [before](const QJsonObject& m) { return at(m) < before; },
                                args.at(1).toInt()));
    });
  }
  void TearDown() override {
    // The controller goes first, while the hub it uses still exists. The service is a process-wide
    // singleton that outlives the fixture, so it has to be disconnected here or the next test
    // would start with this test's connection.
    thread.reset();
    (void)runTask(DMSSignalRService::instance().disconnect());
    MessagesScreenWorld::TearDown();
  }

  // The server's clock: the client's may run ahead of it.
  QDateTime serverNow() const { return clock.nowUtc().addSecs(-skewSecs); }
  // Parses the timestamp with milliseconds, the format serverMessage() writes. Sorting, the
  // handlers' filters and the expected anchors all go through it.
  static QDateTime at(const QJsonObject& m) {
    return QDateTime::fromString(m.value("timestamp").toString(), Qt::ISODateWithMs);
  }

  // A message on the server, `minutesAgo` before the server's now.
  QJsonObject serverMessage(const QString& id, const QString& from, const QString& to, double minutesAgo,
                            bool delivered = true) {
    // Fractions of a minute work: 0.25 becomes 15000 ms before the server's now. The time is fixed
    // when the row is made and does not follow the clock afterwards.
    QJsonObject m{{"id", id},
                  {"from", from},
                  {"to", to},
                  {"body", "text " + id},
                  {"timestamp", serverNow().addMSecs(qint64(-minutesAgo * 60000)).toString(Qt::ISODateWithMs)},
                  {"isDelivered", delivered}};
    // Appended in the order of the calls, not by time. Tests rely on this when they name a row by
    // position, such as server.at(3).
    server.append(m);
    return m;
  }
  // `count` messages of `peer` one minute apart, "<peer>-0" the newest.
  void serverHistory(const QString& peer, int count, int offsetMinutes = 0) {
    // Even numbers come from the peer and odd ones from "me", so three rows for amy are amy-0 from
    // her, amy-1 from me and amy-2 from her. On an empty list row i also lands at server.at(i).
    // The offset moves the whole block back to leave room for newer rows.
    for (int i = 0; i < count; ++i)
      serverMessage(QStringLiteral("%1-%2").arg(peer).arg(i), i % 2 ? QStringLiteral("me") : peer,
                    i % 2 ? peer : QStringLiteral("me"), i + offsetMinutes);
  }
  // Builds every history answer: the rows of one conversation that pass `keep`, newest first, cut
  // to `limit`. The default limit is simply larger than any history made here.
  QJsonArray page(const QString& peer, const std::function<bool(const QJsonObject&)>& keep, int limit = 100000) {
    QList<QJsonObject> list;
    for (const QJsonValue& v : server) {
      const QJsonObject m = v.toObject();
      // A conversation covers both directions, and the list holds several peers at once, so both
      // ends have to match.
      const bool ours = (m.value("from") == peer && m.value("to") == "me") ||
                        (m.value("from") == "me" && m.value("to") == peer);
      if (ours && keep(m)) list.append(m);
    }
    // Needed because the list is in insertion order, and the cut below must keep the newest rows.
    // std::sort gives equal times no fixed order, so rows whose order is checked need different
    // timestamps.
    std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) { return at(a) > at(b); });
    QJsonArray out;
    for (const QJsonObject& m : list.mid(0, limit)) out.append(m);
    return out;
  }
  // Edits a row as the server would while the client is away. The changedAt stamp is what makes
  // GetMessagesSince return a row whose own timestamp is older than the asked time.
  void updateServerRow(const QString& id, const std::function<void(QJsonObject&)>& change) {
    for (QJsonValueRef v : server) {
      QJsonObject m = v.toObject();
      if (m.value("id") != id) continue;
      change(m);
      m.insert("changedAt", serverNow().toString(Qt::ISODateWithMs));
      // `m` is a copy, so the change reaches the list only through this assignment to the
      // reference.
      v = m;
    }
  }
  // Rows in the chat database, as earlier openings saved them.
  void cacheRows(const QString& peer, const QJsonArray& messages) {
    QVariantList rows;
    for (const QJsonValue& v : messages) rows.append(dmNormalize(v.toObject()));
    ASSERT_TRUE(runTask(ChatLocalDb::saveMessages("me", peer, rows)));
  }
  // Gives a hub message the messageId field that rows carry beside id. A message without an id,
  // such as an own send not yet confirmed, gets an empty messageId.
  static QVariantMap dmNormalize(const QJsonObject& o) {
    QVariantMap row = o.toVariantMap();
    row.insert("messageId", o.value("id").toString());
    return row;
  }

  // Call it before opening a thread if the opening should reach the hub at once; otherwise the
  // opening first waits for a connection.
  void connectHub() {
    ASSERT_TRUE(runTask(DMSSignalRService::instance().connect(), Millis(10000)));
    ASSERT_TRUE(DMSSignalRService::instance().connected());
  }
  // Creates a fresh controller whose page navigation is only counted. Whatever it shows after this
  // comes from the database or the hub, not from an earlier controller.
  void makeThread() {
    thread = std::make_unique<ChatThreadController>();
    ChatThreadController::Ports ports;
    ports.pushThreadRoute = [this] { ++pushes; };
    // Reports the pop straight back, as a navigator does once the page is gone. The controller is
    // therefore re-entered from inside its own close(), and tests check that this still closes
    // only once.
    ports.dismissThreadRoute = [this] {
      ++dismissals;
      thread->threadRouteCompleted();
    };
    thread->setPorts(std::move(ports));
  }
  // Reuses the controller if there is one. Call thread.reset() first to test an opening that knows
  // only what the database holds; leave it out to test switching or reopening within one
  // controller.
  bool openPeer(const QString& peer) {
    if (!thread) makeThread();
    return drive(thread->open(QVariantMap{{"userId", peer}, {"displayName", "Name " + peer}}));
  }

  // Arguments of the calls to one hub method as compact JSON, in order of arrival, for example
  // ["amy",200]. Calls add up over the whole test, so after a second opening the list still holds
  // those of the first.
  QStringList invoked(const QString& target) const {
    QStringList out;
    for (const HubInvocation& i : chatHub.invocations())
      if (i.target.compare(target, Qt::CaseInsensitive) == 0)
        out << QString::fromUtf8(QJsonDocument(i.arguments).toJson(QJsonDocument::Compact));
    return out;
  }
  // Ids in the order the thread shows them, newest first, so one comparison covers content, order
  // and duplicates.
  QStringList rowIds() const {
    QStringList out;
    for (const ThreadRow& v : thread->rows()) out << v.toMap().value("id").toString();
    return out;
  }

  // Shared by the hub handlers and the tests; assign an empty array to start a case with no
  // history.
  QJsonArray server;
  // Seconds the client's clock is ahead of the server's. With 120, a message the server stamps now
  // looks two minutes old on this device.
  qint64 skewSecs = 0;
  std::unique_ptr<ChatThreadController> thread;
  int pushes = 0;
  int dismissals = 0;
};

TEST_F(ChatThreadTest, AnEmptyCacheAsksTheWholeHistoryAndAFilledOneOnlyWhatIsNewer) {
  connectHub();
  serverHistory(peerA, 3);
  ASSERT_TRUE(openPeer(peerA));
  EXPECT_EQ(invoked("GetMessages"), QStringList{QStringLiteral("[\"amy\",200]")});
  EXPECT_TRUE(invoked("GetMessagesSince").isEmpty());
  EXPECT_EQ(rowIds(), (QStringList{"amy-0", "amy-1", "amy-2"}));
  EXPECT_EQ(invoked("MarkRead"), QStringList{QStringLiteral("[\"amy\"]")});
  // The merged history went to the database: the next opening asks for what is newer.
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerA)) == 3; }));
  // A new controller has no rows in memory, so the second opening must find its starting point in
  // the database. That is why the test first waits until all three rows are saved.
  thread.reset();
  ASSERT_TRUE(openPeer(peerA));
  EXPECT_EQ(invoked("GetMessages").size(), 1);
  ASSERT_EQ(invoked("GetMessagesSince").size(), 1);
  // Splitting ["amy","<time>"] at the quotes gives "[", "amy", ",", the time and "]", so index 1
  // is the peer and index 3 the time.
  const QStringList since = invoked("GetMessagesSince").first().split('"');
  EXPECT_EQ(since.value(1), QStringLiteral("amy"));
  // server.at(0) is amy-0, the newest row of the first fetch.
  EXPECT_EQ(QDateTime::fromString(since.value(3), Qt::ISODateWithMs), at(server.at(0).toObject()));
  EXPECT_EQ(rowIds(), (QStringList{"amy-0", "amy-1", "amy-2"}));
}

// Cached rows alone do not prove that the history was fetched. Were their newest time used as the
// starting point, the three older messages would never be asked for.
TEST_F(ChatThreadTest, RowsCachedBeforeTheHistoryWasFetchedStillAskTheWholeOfIt) {
  connectHub();
  serverHistory(peerA, 3, 10);
  // Pushed while the conversation was closed, and cached as it came (a
  // live message, then an own send from another page).
  const struct {
    const char* label;
    QJsonObject row;
  } firsts[] = {
      {"a live message", serverMessage("amy-live", peerA, "me", 1)},
      {"an own send", QJsonObject{{"localId", "local-1"}, {"from", "me"}, {"to", peerA}, {"body", "hi"},
                                  {"timestamp", serverNow().addSecs(-30).toString(Qt::ISODateWithMs)}}},
  };
  // Both kinds go through the same persisting call as live traffic, which must not mark the
  // history as held.
  for (const auto& first : firsts) {
    SCOPED_TRACE(first.label);
    ASSERT_TRUE(runTask(dmPersistMessageLocally("me", dmNormalize(first.row))));
  }
  ASSERT_TRUE(openPeer(peerA));
  EXPECT_EQ(invoked("GetMessages"), QStringList{QStringLiteral("[\"amy\",200]")});
  EXPECT_TRUE(invoked("GetMessagesSince").isEmpty());
  // The own send is 30 seconds old, the live message one minute and the history starts ten minutes
  // back. The own send has no server id and is listed by its localId.
  EXPECT_EQ(rowIds(), (QStringList{"local-1", "amy-live", "amy-0", "amy-1", "amy-2"}));

  // Held from then on: the next opening asks from where that history
  // ended, so a message that came without a live event is not skipped over
  // by a later one that did.
  thread.reset();
  // Known only to the server: it is 24 seconds old and is not persisted here. The row after it, 12
  // seconds old, is.
  serverMessage("amy-quiet", peerA, "me", 0.4);
  const QJsonObject later = serverMessage("amy-later", peerA, "me", 0.2);
  ASSERT_TRUE(runTask(dmPersistMessageLocally("me", dmNormalize(later))));
  // The mark is saved separately from the rows, so it is awaited before the next opening.
  // runTask() wraps the result in an optional of its own; value_or() folds a failed task and a
  // missing mark into the same empty value.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return runTask(ChatLocalDb::historyHeldUntil("me", peerA)).value_or(std::nullopt).has_value();
  }));
  ASSERT_TRUE(openPeer(peerA));
  EXPECT_EQ(invoked("GetMessages").size(), 1);
  ASSERT_EQ(invoked("GetMessagesSince").size(), 1);
  const QStringList since = invoked("GetMessagesSince").first().split('"');
  // server.at(3) is amy-live, the newest message of the first fetch. Starting from amy-later
  // instead would leave amy-quiet out for good.
  EXPECT_EQ(QDateTime::fromString(since.value(3), Qt::ISODateWithMs), at(server.at(3).toObject()));
  EXPECT_EQ(rowIds(), (QStringList{"amy-later", "amy-quiet", "local-1", "amy-live", "amy-0", "amy-1", "amy-2"}));
}

// An opening from the store keeps the rows the store gave: the hub's newer
// rows and its events make new rows only of the messages they carry.
TEST_F(ChatThreadTest, OnlyTheMessagesTheHubCarriesStopBeingTheStoredRows) {
  connectHub();
  serverHistory(peerA, 4, 5);
  ASSERT_TRUE(openPeer(peerA));
  ASSERT_TRUE(driveUntil(clock, [&] {
    return runTask(ChatLocalDb::historyHeldUntil("me", peerA)).value_or(std::nullopt).has_value();
  }));
  thread.reset();
  serverMessage("amy-new", peerA, "me", 1);
  ASSERT_TRUE(openPeer(peerA));
  ASSERT_EQ(rowIds(), (QStringList{"amy-new", "amy-0", "amy-1", "amy-2", "amy-3"}));
  // stored() is non-null as long as a row is still the record read from the store. An id that is
  // not in the thread fails the test instead of passing as "not stored".
  const auto storedRow = [&](const QString& id) {
    for (const ThreadRow& row : thread->rows())
      if (row.id() == id) return row.stored() != nullptr;
    ADD_FAILURE() << id.toStdString();
    return false;
  };
  EXPECT_FALSE(storedRow("amy-new"));
  // These three are older than the time asked from, so the hub did not send them and the merge
  // must leave them as they were.
  for (const char* id : {"amy-1", "amy-2", "amy-3"}) EXPECT_TRUE(storedRow(id)) << id;

  // An event about one message may replace that row only; its neighbours are checked again below.
  chatHub.sendEvent("DirectMessagePinned", {QJsonObject{{"id", "amy-2"}, {"pinned", true}, {"from", peerA}, {"to", "me"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return !storedRow("amy-2"); }));
  for (const char* id : {"amy-1", "amy-3"}) EXPECT_TRUE(storedRow(id)) << id;
}

TEST_F(ChatThreadTest, IncomingUndeliveredRowsAreAcknowledgedOncePerOpening) {
  connectHub();
  server = {};
  // Of the three rows only in-1 is both incoming and undelivered. in-2 was delivered before, and
  // out-1 is the user's own message, whose receipt is for the other side to confirm.
  serverMessage("in-1", peerA, "me", 3, false);
  serverMessage("in-2", peerA, "me", 2, true);
  serverMessage("out-1", "me", peerA, 1, false);
  ASSERT_TRUE(openPeer(peerA));
  // Rows are newest first, out-1, in-2, in-1, so index 2 is the row being acknowledged.
  ASSERT_TRUE(driveUntil(clock, [&] { return thread->rows().value(2).toMap().value("isDelivered").toBool(); }));
  // Real time for a second acknowledgement to arrive, if one were sent.
  QTest::qWait(50);
  EXPECT_EQ(invoked("AcknowledgeReceived"), QStringList{QStringLiteral("[\"in-1\"]")});
}

TEST_F(ChatThreadTest, AFullHistoryOfTwoHundredLeavesPagingOnAndOneRowLessEndsIt) {
  struct Case {
    int served;
    bool older;
  };
  // The opening asks for 200 rows. A full answer may have more behind it, while 199 shows that the
  // history has ended.
  for (const Case c : {Case{200, true}, Case{199, false}}) {
    SCOPED_TRACE(c.served);
    // A peer of its own per case, since the database keeps the rows of the case before and would
    // turn the second opening into a catch-up.
    const QString peer = QStringLiteral("p%1").arg(c.served);
    server = {};
    connectHub();
    serverHistory(peer, c.served);
    thread.reset();
    ASSERT_TRUE(openPeer(peer));
    EXPECT_EQ(thread->rows().size(), c.served);
    EXPECT_EQ(thread->hasOlderMessages(), c.older);
    // The list was emptied for this case, so its last entry is the oldest row served.
    EXPECT_EQ(thread->oldestLoadedAt(), at(server.at(c.served - 1).toObject()));
  }
}

TEST_F(ChatThreadTest, TheOpeningWaitsFiveSecondsForTheHub) {
  struct Case {
    int connectAfterMs;
    bool fetched;
  };
  // 200 ms on either side of the limit: at 4800 ms the hub comes in time, at 5200 ms the opening
  // has already gone on without it.
  for (const Case c : {Case{4800, true}, Case{5200, false}}) {
    SCOPED_TRACE(c.connectAfterMs);
    const QString peer = QStringLiteral("w%1").arg(c.connectAfterMs);
    serverHistory(peer, 2);
    (void)runTask(DMSSignalRService::instance().disconnect());
    ASSERT_FALSE(DMSSignalRService::instance().connected());
    thread.reset();
    makeThread();
    // Taken before the opening starts. A higher count later means that the opening has put its own
    // wait on the clock, and only then may the clock be moved.
    const int sleeping = clock.pendingCount();
    bool done = false;
    // Not awaited with drive(), because the test has to choose the exact moment at which the clock
    // moves. `done` belongs to this loop pass, which therefore waits for the opening to end.
    fireAndForget(openAndFlag(thread.get(), peer, &done), "test.open");
    // The clock stands until the opening waits for the hub, moves to the
    // connection time, and stands again while the hub connects.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() > sleeping; }, kDriveLimitMs));
    clock.advance(Millis(c.connectAfterMs));
    connectHub();
    ASSERT_TRUE(driveUntil(clock, [&] { return done; }));
    // Calls of the earlier case are still in the list, so this looks for this peer's request
    // instead of comparing the whole list.
    EXPECT_EQ(invoked("GetMessages").contains(QStringLiteral("[\"%1\",200]").arg(peer)), c.fetched);
    EXPECT_EQ(thread->rows().size(), c.fetched ? 2 : 0);
    // Two rows are the whole history; no hub is a failure, after which paging stays on.
    EXPECT_EQ(thread->hasOlderMessages(), !c.fetched);
  }
}

TEST_F(ChatThreadTest, RowsStillInTheOutboxShowTheirStateBeforeTheNetworkAnswers) {
  // Neither row is ever put into `server`, so what the thread shows of them, sendStatus included,
  // can only come from the local database and its outbox.
  QJsonObject queued{{"id", "obx-1"}, {"localId", "obx-1"}, {"from", "me"}, {"to", peerA},
                     {"body", "waiting"}, {"timestamp", clock.nowUtc().addSecs(-60).toString(Qt::ISODateWithMs)}};
  QJsonObject failed = queued;
  failed["id"] = "obx-2";
  failed["localId"] = "obx-2";
  // 30 seconds old against 60 for the queued one, which puts the failed row first in the thread.
  failed["timestamp"] = clock.nowUtc().addSecs(-30).toString(Qt::ISODateWithMs);
  cacheRows(peerA, {queued, failed});
  ASSERT_TRUE(runTask(ChatLocalDb::outboxEnqueue("obx-1", "me", peerA, "text", {{"body", "waiting"}})));
  ASSERT_TRUE(runTask(ChatLocalDb::outboxEnqueue("obx-2", "me", peerA, "text", {{"body", "waiting"}})));
  ASSERT_TRUE(runTask(ChatLocalDb::outboxSetState("obx-2", "failed")));
  // Such a call stays unanswered, so the opening is started without waiting for its end and the
  // rows must appear while it is still running.
  chatHub.onInvoke("GetMessagesSince", HubAnswer::none());
  connectHub();
  makeThread();
  fireAndForget(thread->open(QVariantMap{{"userId", peerA}}), "test.open");
  ASSERT_TRUE(driveUntil(clock, [&] { return thread->rows().size() == 2; }));
  EXPECT_EQ(thread->rows().at(0).toMap().value("sendStatus"), QStringLiteral("failed"));
  EXPECT_EQ(thread->rows().at(1).toMap().value("sendStatus"), QStringLiteral("queued"));
  EXPECT_TRUE(chatHub.waitForInvocations(2));
}

TEST_F(ChatThreadTest, OpeningAnotherConversationMidWayNeverMixesTheirRows) {
  connectHub();
  serverHistory(peerA, 3);
  serverHistory(peerB, 2, 10);
  // A's first history answer is held back until B is open.
  QString heldId;
  // `first` lives inside the handler and is cleared by A's first request. Only that one is held;
  // B's request and A's later one are answered at once.
  chatHub.onInvoke("GetMessages", [&, first = true](const QJsonArray& args) mutable {
    if (args.at(0).toString() == peerA && first) {
      first = false;
      return HubAnswer::none();
    }
    return HubAnswer::ok(page(args.at(0).toString(), [](const QJsonObject&) { return true; }, 200));
  });
  makeThread();
  fireAndForget(thread->open(QVariantMap{{"userId", peerA}}), "test.openA");
  ASSERT_TRUE(driveUntil(clock, [&] { return !invoked("GetMessages").isEmpty(); }));
  // Read now, while the held request is the newest call the hub has seen. Opening B adds calls of
  // its own.
  heldId = chatHub.invocations().constLast().invocationId;
  // The same controller is used, so this opening overtakes the one of A that still waits.
  ASSERT_TRUE(openPeer(peerB));
  EXPECT_EQ(rowIds(), (QStringList{"ben-0", "ben-1"}));
  // A's answer comes when the thread already shows B, and the controller has to drop it.
  chatHub.complete(heldId, HubAnswer::ok(page(peerA, [](const QJsonObject&) { return true; })));
  // Nothing is expected to change, so there is no condition to wait for. Some real time and some
  // clock time give a wrong merge the chance to show.
  QTest::qWait(100);
  clock.advance(Millis(100));
  EXPECT_EQ(rowIds(), (QStringList{"ben-0", "ben-1"}));
  EXPECT_EQ(thread->peerId(), QStringLiteral("ben"));

  ASSERT_TRUE(openPeer(peerA));
  EXPECT_EQ(rowIds(), (QStringList{"amy-0", "amy-1", "amy-2"}));
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerB)) == 2; }));
  EXPECT_EQ(runTask(ChatLocalDb::getMessagesCount("me", peerA)), 3) << "A's late answer saved nothing of B";
}

TEST_F(ChatThreadTest, ClosingPopsThePageAndPoppingThePageClosesEachOnce) {
  connectHub();
  serverHistory(peerA, 1);
  ASSERT_TRUE(openPeer(peerA));
  // The page may be pushed after the opening has ended, so the push is awaited before closing.
  // Without a page there would be nothing to dismiss.
  ASSERT_TRUE(driveUntil(clock, [&] { return pushes == 1; }));
  QSignalSpy closed(thread.get(), &ChatThreadController::closed);
  // close() dismisses the page, and the port answers with threadRouteCompleted() in the same call.
  // The single closed() signal shows that the two paths do not both announce the closing.
  thread->close();
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(closed.size(), 1);
  EXPECT_FALSE(thread->isOpen());
  EXPECT_FALSE(thread->isThreadRouteOpen());

  ASSERT_TRUE(openPeer(peerA));
  ASSERT_TRUE(driveUntil(clock, [&] { return pushes == 2; }));
  thread->threadRouteCompleted();  // the user popped the page
  EXPECT_EQ(closed.size(), 2);
  EXPECT_EQ(dismissals, 1) << "a popped page is not popped again";
  EXPECT_TRUE(thread->rows().isEmpty());

  // Opening twice in a row pushes one page and reloads each time.
  ASSERT_TRUE(openPeer(peerA));
  // The page from the opening before is still up, so the rows load again but the push count must
  // stay at 3.
  ASSERT_TRUE(openPeer(peerA));
  ASSERT_TRUE(driveUntil(clock, [&] { return pushes == 3; }));
  // The count already is 3 at this point; the pause lets a surplus push show itself.
  QTest::qWait(20);
  EXPECT_EQ(pushes, 3);
  EXPECT_EQ(rowIds(), QStringList{"amy-0"});
}

TEST_F(ChatThreadTest, OlderPagesGoOnAfterAFailureAndEndAtAnEmptyPage) {
  connectHub();
  // 330 rows make an opening of 200, a full page of 100, a short page of 30 and then an empty one.
  serverHistory(peerA, 330);
  ASSERT_TRUE(openPeer(peerA));
  ASSERT_EQ(thread->rows().size(), 200);
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerA)) == 200; }));

  ASSERT_TRUE(drive(thread->loadOlder()));
  EXPECT_EQ(thread->rows().size(), 300);
  EXPECT_EQ(rowIds().last(), QStringLiteral("amy-299"));
  EXPECT_EQ(thread->oldestLoadedAt(), at(server.at(299).toObject()));
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerA)) == 300; }));

  // Replaces the fixture's handler, so the next page fails. Rows, paging and the loading flag must
  // come out of it such that the user can try again.
  chatHub.onInvoke("GetMessagesBefore", HubAnswer::fail("busy"));
  ASSERT_TRUE(drive(thread->loadOlder()));
  EXPECT_EQ(thread->rows().size(), 300);
  EXPECT_TRUE(thread->hasOlderMessages()) << "a failed page may be asked again";
  EXPECT_FALSE(thread->isLoadingOlder());

  // Puts the working handler back, with the page size written out as 100.
  chatHub.onInvoke("GetMessagesBefore", [this](const QJsonArray& args) {
    const QDateTime before = QDateTime::fromString(args.at(2).toString(), Qt::ISODateWithMs);
    return HubAnswer::ok(page(args.at(0).toString(), [before](const QJsonObject& m) { return at(m) < before; }, 100));
  });
  ASSERT_TRUE(drive(thread->loadOlder()));
  EXPECT_EQ(thread->rows().size(), 330);
  EXPECT_TRUE(thread->hasOlderMessages()) << "a short page does not end the history";
  // Nothing is older than the last row, so the server answers with an empty page. That, not the
  // short page before it, ends the paging.
  ASSERT_TRUE(drive(thread->loadOlder()));
  EXPECT_FALSE(thread->hasOlderMessages());

  // No more requests once the history ended, also from scrolling.
  const int asked = invoked("GetMessagesBefore").size();
  thread->onScrolled(5000, 0);
  QTest::qWait(20);
  EXPECT_EQ(invoked("GetMessagesBefore").size(), asked);
}

TEST_F(ChatThreadTest, AfterReconnectsTheThreadHoldsTheServersCopyOfEachMessageOnce) {
  // Runs once with equal clocks and once with the client two minutes ahead. The second case
  // matters because a local timestamp is then later than messages the server stamps afterwards.
  for (const qint64 skew : {qint64(0), qint64(120)}) {
    SCOPED_TRACE(skew);
    skewSecs = skew;
    const QString peer = skew ? QStringLiteral("ahead") : QStringLiteral("even");
    connectHub();
    serverHistory(peer, 5, 10);
    thread.reset();
    ASSERT_TRUE(openPeer(peer));
    ASSERT_EQ(thread->rows().size(), 5);

    // The user's own message: its row keeps this device's time until the server's copy comes.
    serverMessage(peer + "-own", "me", peer, 0.5);
    // With the skew of 120 this row is stamped 150 seconds later than the server's copy, which is
    // 30 seconds old by a clock 120 seconds behind. A catch-up starting from this local time would
    // miss the message that follows.
    thread->addRow({{"id", peer + "-own"}, {"messageId", peer + "-own"}, {"localId", "local-" + peer},
                    {"from", "me"}, {"to", peer}, {"body", "text " + peer + "-own"},
                    {"timestamp", clock.nowUtc().toString(Qt::ISODateWithMs)}});

    // Noted before the drop, so a later, higher count proves a new connection; connected() alone
    // could still describe the old one.
    const int handshakes = chatHub.handshakes();
    chatHub.dropAll();
    ASSERT_TRUE(driveUntil(clock, [&] { return !DMSSignalRService::instance().connected(); }));
    // While the client is away: a new message stamped before the client's clock, an edit, a deletion.
    serverMessage(peer + "-new", peer, "me", 0.25);
    // The row's timestamp stays as it was. Only changedAt brings it into the catch-up answer.
    updateServerRow(peer + "-1", [](QJsonObject& m) {
      m["body"] = "edited";
      m["isEdited"] = true;
    });
    updateServerRow(peer + "-2", [](QJsonObject& m) {
      m["body"] = "";
      m["isDeleted"] = true;
    });
    ASSERT_TRUE(driveUntil(clock, [&] { return chatHub.handshakes() > handshakes && DMSSignalRService::instance().connected(); }));
    // Five rows of history, the own message and the new one. The deleted message still counts,
    // since it stays as a row marked deleted, and the own message must not appear twice.
    ASSERT_TRUE(driveUntil(clock, [&] { return thread->rows().size() == 7; }));
    // A second drop and reconnect changes nothing.
    chatHub.dropAll();
    // One more than the first reconnect needed, so this waits for the second.
    ASSERT_TRUE(driveUntil(clock, [&] { return chatHub.handshakes() > handshakes + 1 && DMSSignalRService::instance().connected(); }));
    QTest::qWait(100);

    // The server's own list is the expectation. Comparing row by row covers order, duplicates, the
    // edit, the deletion and, through the timestamp, that the local time of the own message gave
    // way to the server's.
    const QJsonArray expected = page(peer, [](const QJsonObject&) { return true; });
    ASSERT_EQ(thread->rows().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      const QJsonObject want = expected.at(i).toObject();
      const QVariantMap got = thread->rows().at(i).toMap();
      SCOPED_TRACE(want.value("id").toString().toStdString());
      EXPECT_EQ(got.value("id").toString(), want.value("id").toString());
      EXPECT_EQ(got.value("body").toString(), want.value("body").toString());
      EXPECT_EQ(got.value("isDeleted").toBool(), want.value("isDeleted").toBool());
      EXPECT_EQ(got.value("isEdited").toBool(), want.value("isEdited").toBool());
      EXPECT_EQ(dmMessageTimestamp(got.value("timestamp")), at(want));
    }
  }
}

// Rows with a localId were stamped by this device and must not set the anchor, however new they
// are. The function is static and needs no hub or database.
TEST_F(ChatThreadTest, TheCatchUpAnchorsOnTheNewestTimeTheServerGave) {
  const QVariantMap peerRow{{"id", "s1"}, {"from", "amy"}, {"timestamp", "2026-01-15T09:00:00Z"}};
  const QVariantMap ownFromServer{{"id", "s2"}, {"from", "me"}, {"timestamp", "2026-01-15T09:01:00Z"}};
  const QVariantMap ownMadeHere{{"id", "s3"}, {"localId", "local-3"}, {"from", "me"},
                                {"timestamp", "2026-01-15T09:05:00Z"}};
  const QVariantMap queued{{"localId", "obx-4"}, {"from", "me"}, {"sendStatus", "queued"},
                           {"timestamp", "2026-01-15T09:06:00Z"}};
  struct Case {
    QVariantList rows;
    QString anchor;
  };
  // In the first case the 09:05 row is passed over because it has a localId, and the own row from
  // the server at 09:01 wins over the peer's at 09:00. In the second only the peer's row has a
  // server time. In the third the oldest is 09:05, and ten minutes less gives 08:55.
  const Case cases[] = {
      {{ownMadeHere, ownFromServer, peerRow}, "2026-01-15T09:01:00Z"},
      {{queued, ownMadeHere, peerRow}, "2026-01-15T09:00:00Z"},
      {{queued, ownMadeHere}, "2026-01-15T08:55:00Z"},  // none from the server: the oldest less ten minutes
      {{}, ""},
  };
  for (const Case& c : cases) {
    const auto anchor = ChatThreadController::catchUpAnchor(ThreadRows::fromRecords(c.rows), "amy");
    // No anchor becomes a null QString, which Qt treats as equal to the empty text of the last
    // case.
    EXPECT_EQ(anchor ? anchor->toUTC().toString(Qt::ISODate) : QString(), c.anchor);
  }
}

TEST_F(ChatThreadTest, HubEventsChangeTheOpenThreadAndTheStoreOfAClosedChat) {
  connectHub();
  serverHistory(peerA, 3);
  // The closed chat: its rows are in the database but never in the open thread, so events about it
  // can be checked in the store alone.
  cacheRows(peerB, {serverMessage("ben-1", peerB, "me", 30), serverMessage("ben-2", peerB, "me", 20)});
  CallHistoryStore::instance().add(CallHistoryLog{.id = "c1", .peerId = peerA});
  CallHistoryStore::instance().add(CallHistoryLog{.id = "c2", .peerId = peerB});
  ASSERT_TRUE(openPeer(peerA));
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerA)) == 3; }));
  // Looks the row up anew at each call, since an event may replace it. A missing row gives an
  // empty map, whose fields read as false or invalid.
  const auto row = [&](const QString& id) {
    for (const ThreadRow& v : thread->rows())
      if (v.toMap().value("id") == id) return v.toMap();
    return QVariantMap{};
  };
  // Reads the database each time, so it can be polled while the store is still being written.
  const auto stored = [&](const QString& peer, const QString& id) {
    for (const QVariant& v : runTask(ChatLocalDb::getMessages("me", peer)).value_or(QVariantList{}))
      if (v.toMap().value("id") == id) return v.toMap();
    return QVariantMap{};
  };
  // Events name their conversation by sender and receiver. This adds both, so that each event
  // below shows only its own fields.
  const auto fromAmy = [](QJsonObject o) {
    o.insert("from", peerA);
    o.insert("to", "me");
    return o;
  };
  QSignalSpy changed(thread.get(), &ChatThreadController::changed);
  QSignalSpy chips(thread.get(), &ChatThreadController::rowReactionsChanged);

  chatHub.sendEvent("DirectMessagePinned",
                    {fromAmy({{"id", "amy-1"}, {"pinned", true}, {"pinnedAt", "2026-01-15T08:00:00Z"}, {"byUserId", "amy"}})});
  ASSERT_TRUE(driveUntil(clock, [&] { return row("amy-1").value("isPinned").toBool(); }));
  EXPECT_EQ(row("amy-1").value("pinnedByUserId"), QStringLiteral("amy"));
  // Only a JSON boolean true pins. The text "true" reads as false and so takes the pin away,
  // together with its time.
  chatHub.sendEvent("DirectMessagePinned", {fromAmy({{"id", "amy-1"}, {"pinned", "true"}})});
  ASSERT_TRUE(driveUntil(clock, [&] { return !row("amy-1").value("isPinned").toBool(); })) << "the text \"true\" unpins";
  EXPECT_FALSE(row("amy-1").value("pinnedAt").isValid());

  // The pins above raised changed() as well, and the check below needs to start from zero.
  changed.clear();
  const QJsonArray reactions{QJsonObject{{"userId", "amy"}, {"emoji", "👍"}, {"reactedAt", "2026-01-15T08:00:00Z"}}};
  chatHub.sendEvent("DirectReactionChanged", {fromAmy({{"id", "amy-0"}, {"reactions", reactions}})});
  ASSERT_TRUE(driveUntil(clock, [&] { return chips.size() == 1; }));
  EXPECT_EQ(chips.first().first().toString(), QStringLiteral("amy-0"));
  EXPECT_EQ(row("amy-0").value("reactions").toList().size(), 1);
  EXPECT_EQ(changed.size(), 0) << "only the chips repaint";

  // Rows it does not hold change nothing.
  const QList<ThreadRow> before = thread->rows();
  chatHub.sendEvent("DirectMessagePinned", {fromAmy({{"id", "nope"}, {"pinned", true}})});
  chatHub.sendEvent("DirectReactionChanged", {fromAmy({{"id", "nope"}, {"reactions", reactions}})});
  chatHub.sendEvent("DirectMessageDeleted", {fromAmy({{"id", "nope"}})});
  chatHub.sendEvent("DirectMessageDeleted", {fromAmy({{"id", ""}})});

  // A closed chat: only its stored rows change.
  const auto fromBen = [](QJsonObject o) {
    o.insert("from", peerB);
    o.insert("to", "me");
    return o;
  };
  chatHub.sendEvent("DirectMessagePinned", {fromBen({{"id", "ben-1"}, {"pinned", true}})});
  chatHub.sendEvent("DirectReactionChanged", {fromBen({{"id", "ben-2"}, {"reactions", reactions}})});
  ASSERT_TRUE(driveUntil(clock, [&] {
    return stored(peerB, "ben-1").value("isPinned").toBool() && !stored(peerB, "ben-2").value("reactions").toList().isEmpty();
  }));
  // Removes one of the two stored rows, so a count of 1 shows that the deletion reached this
  // message only.
  chatHub.sendEvent("DirectMessageDeleted", {fromBen({{"id", "ben-2"}})});
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerB)) == 1; }));
  EXPECT_EQ(thread->rows(), before);
  EXPECT_EQ(changed.size(), 0);

  chatHub.sendEvent("DirectMessageDeleted", {fromAmy({{"id", "amy-2"}})});
  ASSERT_TRUE(driveUntil(clock, [&] { return thread->rows().size() == 2; }));
  ASSERT_TRUE(driveUntil(clock, [&] { return runTask(ChatLocalDb::getMessagesCount("me", peerA)) == 2; }));

  // The open conversation deleted: gone from the store, its calls and the screen.
  QSignalSpy removed(thread.get(), &ChatThreadController::conversationRemoved);
  // The conversation's deletion also dismisses the page, so the page must be up first for the
  // count of one below to mean anything.
  ASSERT_TRUE(driveUntil(clock, [&] { return pushes == 1; }));
  // Needs no message id; the sender and receiver alone say which conversation is meant.
  chatHub.sendEvent("DirectConversationDeleted", {fromAmy({})});
  ASSERT_TRUE(driveUntil(clock, [&] { return removed.size() == 1; }));
  EXPECT_FALSE(thread->isOpen());
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(runTask(ChatLocalDb::getMessagesCount("me", peerA)), 0);
  // The call with amy is gone and the one with ben stays.
  ASSERT_EQ(CallHistoryStore::instance().logs().value().size(), 1);
  EXPECT_EQ(CallHistoryStore::instance().logs().value().first().peerId, QStringLiteral("ben"));
}

// Two chats lose the only message known here, with different results. Carl's was cached without
// his history being fetched, so there may be more on the server and the entry stays. Dana's
// history was fetched by opening her, so the chat is known to be empty and is removed.
TEST_F(ChatThreadTest, DeletingTheOnlyMessageOfAChatNeverSynchronisedHereKeepsItsEntry) {
  connectHub();
  cacheRows("carl", {serverMessage("carl-1", "carl", "me", 5)});
  serverMessage("dana-1", "dana", "me", 5);
  makeThread();
  ASSERT_TRUE(openPeer("dana"));
  QSignalSpy touched(thread.get(), &ChatThreadController::conversationTouched);
  QSignalSpy removed(thread.get(), &ChatThreadController::conversationRemoved);

  // Carl's chat is not the open one, so this also goes through the path for closed chats: the
  // entry is touched, not removed.
  chatHub.sendEvent("DirectMessageDeleted", {QJsonObject{{"id", "carl-1"}, {"from", "carl"}, {"to", "me"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return touched.size() == 1; }));
  EXPECT_EQ(removed.size(), 0);
  EXPECT_EQ(runTask(ChatLocalDb::getMessagesCount("me", "carl")), 0);

  chatHub.sendEvent("DirectMessageDeleted", {QJsonObject{{"id", "dana-1"}, {"from", "dana"}, {"to", "me"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return removed.size() == 1; }));
  EXPECT_EQ(removed.first().first().toString(), QStringLiteral("dana"));
  EXPECT_TRUE(thread->rows().isEmpty());
}

// Adds the message actions on top of an open thread. Their ports are recorded in place of the user
// interface: messages go to `shown`, copied text to `clipboard`, and `targets` stands for what the
// user picks in the forward dialog.
class ChatThreadActionsTest : public ChatThreadTest {
protected:
  void SetUp() override {
    ChatThreadTest::SetUp();
    for (const char* m : {"AddReaction", "RemoveReaction", "PinMessage", "SendMessage", "SendGroupMessage", "SendVoice"})
      chatHub.onInvoke(m, HubAnswer::ok());
    backend.on("POST", "/message/star", ok(QJsonObject{}));
  }
  // The rows go through the database, not through `server`, which stays empty. A hub fetch during
  // the opening therefore adds nothing to them. Connect the hub before calling this, or the
  // opening has none to ask.
  void openWithRows(const QVariantList& rows) {
    QVariantList stored = rows;
    ASSERT_TRUE(runTask(ChatLocalDb::saveMessages("me", peerA, stored)));
    makeThread();
    ASSERT_TRUE(drive(thread->open(QVariantMap{{"userId", peerA}, {"displayName", "Amy Lee"}})));
    ChatThreadActions::Ports ports;
    ports.showMessage = [this](const QString& t) { shown << t; };
    ports.setClipboard = [this](const QString& t) { clipboard = t; };
    ports.myName = [] { return QStringLiteral("Mia Stone"); };
    // A copy: a co_return of a member moves from it.
    ports.chooseTargets = [this](int) -> QCoro::Task<std::optional<QList<ForwardTarget>>> {
      co_return std::optional<QList<ForwardTarget>>(targets);
    };
    actions = std::make_unique<ChatThreadActions>(thread.get(), ports);
  }
  // Returns a copy of the row as it is now. Actions change the thread's rows, so fetch it again
  // before each step; an older copy would make a second toggle act on the former state.
  QVariantMap rowOf(const QString& id) const {
    for (const ThreadRow& v : thread->rows())
      if (v.toMap().value("id") == id) return v.toMap();
    return {};
  }
  // Times count back from a fixed 09:00, so minutesAgo 3 is 08:57 whatever the test clock says.
  // `extra` is inserted last and can override a default, such as an empty body for a voice note.
  static QVariantMap textRow(const QString& id, const QString& from, int minutesAgo, QVariantMap extra = {}) {
    QVariantMap r{{"id", id}, {"messageId", id}, {"from", from}, {"to", from == "me" ? peerA : "me"},
                  {"body", "text " + id},
                  {"timestamp", QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo).toString(Qt::ISODate)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }

  std::unique_ptr<ChatThreadActions> actions;
  // Empty until a test sets it, which answers the target question with no choice at all.
  std::optional<QList<ForwardTarget>> targets;
  QString clipboard;
};

TEST_F(ChatThreadActionsTest, ReactionsNeedAServerIdAndATwentyFirstEmojiSendsNothing) {
  connectHub();
  QVariantList crowded;
  // Twenty different emoji from twenty users, none of them "me", so s2 is exactly at the limit.
  for (int i = 0; i < 20; ++i)
    crowded << QVariantMap{{"userId", QStringLiteral("u%1").arg(i)}, {"emoji", QString(QChar(0x2600 + i))}};
  openWithRows({textRow("s1", peerA, 3), textRow("s2", peerA, 2, {{"reactions", crowded}})});
  // Has a localId but no server id, and is stamped now, which makes it the first row of the
  // thread.
  thread->addRow({{"localId", "local-9"}, {"from", "me"}, {"to", peerA}, {"body", "sending"},
                  {"timestamp", clock.nowUtc().toString(Qt::ISODate)}});

  ASSERT_TRUE(drive(actions->toggleReaction(thread->rows().first().toMap(), "👍")));
  EXPECT_EQ(shown, QStringList{t().text(tx::msgStillSending)});

  ASSERT_TRUE(drive(actions->toggleReaction(rowOf("s1"), "👍")));
  ASSERT_TRUE(chatHub.waitForInvocations(1));
  EXPECT_EQ(invoked("AddReaction"), QStringList{QStringLiteral("[\"s1\",\"👍\"]")});
  EXPECT_EQ(rowOf("s1").value("reactions").toList().size(), 1);
  // The row read here already carries the user's reaction from the step above, so the same call
  // now removes it.
  ASSERT_TRUE(drive(actions->toggleReaction(rowOf("s1"), "👍")));
  EXPECT_EQ(invoked("RemoveReaction"), QStringList{QStringLiteral("[\"s1\",\"👍\"]")});
  EXPECT_TRUE(rowOf("s1").value("reactions").toList().isEmpty());

  // Counts calls of every kind, so a refused reaction may not reach the hub in any form.
  const int before = chatHub.invocations().size();
  ASSERT_TRUE(drive(actions->toggleReaction(rowOf("s2"), "🙂")));
  QTest::qWait(50);
  EXPECT_EQ(chatHub.invocations().size(), before) << "a 21st emoji is refused";
  EXPECT_EQ(rowOf("s2").value("reactions").toList().size(), 20);
  // This emoji is on the message from u0, so adding the user to it keeps the number of different
  // emoji at 20. The second AddReaction is this one; the first was for s1.
  ASSERT_TRUE(drive(actions->toggleReaction(rowOf("s2"), QString(QChar(0x2600)))));
  EXPECT_EQ(invoked("AddReaction").size(), 2) << "one already on the message may be added";

  (void)runTask(DMSSignalRService::instance().disconnect());
  shown.clear();
  ASSERT_TRUE(drive(actions->toggleReaction(rowOf("s1"), "🎉")));
  EXPECT_EQ(shown, QStringList{t().text(tx::msgReactionWontSync)});
  EXPECT_EQ(rowOf("s1").value("reactions").toList().size(), 1) << "the local change stays";
}

TEST_F(ChatThreadActionsTest, StarsAndPinsWithAndWithoutAHub) {
  connectHub();
  openWithRows({textRow("s1", peerA, 3, {{"audio", "AAAA"}, {"type", "voice"}})});
  thread->addRow({{"localId", "local-9"}, {"from", "me"}, {"to", peerA}, {"body", "not yet sent"},
                  {"timestamp", clock.nowUtc().toString(Qt::ISODate)}, {"uploadProgress", 0.5}});
  // A row with a server id that also carries upload progress, so the star snapshot has both audio
  // and progress to leave out.
  QVariantMap withServer = rowOf("s1");
  withServer.insert("uploadProgress", 0.4);
  ASSERT_TRUE(drive(actions->toggleStar(withServer)));
  // The first row is the unsent one. It is starred in the database only, which gives two starred
  // rows but a single request.
  ASSERT_TRUE(drive(actions->toggleStar(thread->rows().first().toMap())));
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/message/star").size() == 1; }));
  QTest::qWait(50);
  EXPECT_EQ(backend.requestsTo("/message/star").size(), 1) << "only a message the server knows";
  const QVariantList starred = runTask(ChatLocalDb::getStarredMessages("me")).value_or(QVariantList{});
  ASSERT_EQ(starred.size(), 2);
  for (const QVariant& v : starred) {
    // Searches the whole row as text, so the audio or the progress would be found at any depth and
    // under any key.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson());
    EXPECT_FALSE(text.contains("AAAA")) << "no audio in the snapshot";
    EXPECT_FALSE(text.contains("uploadProgress"));
  }
  EXPECT_TRUE(actions->isStarred(rowOf("s1")));

  ASSERT_TRUE(drive(actions->setPinned(rowOf("s1"), true)));
  EXPECT_EQ(invoked("PinMessage"), QStringList{QStringLiteral("[\"s1\",true]")});
  EXPECT_TRUE(rowOf("s1").value("isPinned").toBool());
  (void)runTask(DMSSignalRService::instance().disconnect());
  ASSERT_TRUE(drive(actions->setPinned(rowOf("s1"), false)));
  EXPECT_EQ(shown, QStringList{t().text(tx::msgPinWontSync)});
  EXPECT_FALSE(rowOf("s1").value("isPinned").toBool()) << "unpinned here all the same";
  // Still the one call from before the disconnect: the unpinning was done locally and not sent.
  EXPECT_EQ(invoked("PinMessage").size(), 1);
}

TEST_F(ChatThreadActionsTest, ForwardingCountsFailuresAndSkipsVoiceToGroupsAndCopyingReadsOldestFirst) {
  connectHub();
  openWithRows({textRow("s1", peerA, 3), textRow("v1", peerA, 2, {{"type", "voice"}, {"audio", "AAAA"}, {"body", ""}})});
  // Both handlers refuse only the target "bad", so one list of targets can mix success and
  // failure.
  chatHub.onInvoke("SendMessage", [](const QJsonArray& args) {
    return args.at(0).toString() == "bad" ? HubAnswer::fail("no") : HubAnswer::ok();
  });
  chatHub.onInvoke("SendVoice", [](const QJsonArray& args) {
    return args.at(0).toString() == "bad" ? HubAnswer::fail("no") : HubAnswer::ok();
  });
  struct Case {
    QList<ForwardTarget> to;
    QString said;
  };
  // A text goes through the outbox, which tries a refused one again: only
  // the voice note to "bad" fails here.
  const Case cases[] = {
      {{{"ok", false}, {"bad", false}, {"g1", true}}, t().text(tx::msgForwardedWithFailures, 1)},
      {{{"ok", false}, {"g1", true}}, t().text(tx::msgTextForwardVoiceGroupUnsupported)},
      {{{"ok", false}}, t().text(tx::msgForwarded)},
  };
  // The rows are handed over newest first. In the first case the voice note to "bad" is the one
  // failure, and that message takes precedence over the note about groups. In the second nothing
  // fails, but g1 gets no voice note. In the third everything is sent.
  for (const Case& c : cases) {
    shown.clear();
    targets = c.to;
    ASSERT_TRUE(drive(actions->forwardMessages({rowOf("v1"), rowOf("s1")})));
    EXPECT_EQ(shown, QStringList{c.said});
  }
  // The text went to g1 in the first two cases, so two group messages are due. The outbox sends
  // them on its own, after forwardMessages() has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return invoked("SendGroupMessage").size() == 2; }, 5000));
  for (const QString& voice : invoked("SendVoice")) EXPECT_FALSE(voice.contains("g1")) << "no voice to a group";

  (void)runTask(DMSSignalRService::instance().disconnect());
  shown.clear();
  // `targets` still holds "ok" from the last case, so the missing hub is what makes this fail.
  ASSERT_TRUE(drive(actions->forwardMessages({rowOf("s1")})));
  EXPECT_EQ(shown, QStringList{t().text(tx::msgUnableToForward)});

  // v1 is from 08:58 and s1 from 08:57. They are passed newest first and copied in the order they
  // were written; the voice note has no text and gets a placeholder.
  actions->copyMessages({rowOf("v1"), rowOf("s1")});
  EXPECT_EQ(clipboard, QStringLiteral("text s1\n[Voice message]"));
}

TEST_F(ChatThreadActionsTest, AnAttachmentPathLeadingOutOfTheMediaFolderOffersNoDeletionAndDeletesNothing) {
  const QDir media(AttachmentDownloadManager::mediaDir());
  ASSERT_TRUE(QDir().mkpath(media.path()));
  // Lies beside the media folder, one level above its contents, and must survive the test.
  QFile outside(QDir(media.filePath("..")).filePath("x"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("private");
  outside.close();
  QFile inside(media.filePath("copy.jpg"));
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.close();
  const auto withPath = [](const QString& path) {
    return QVariantMap{{"attachment", QVariantMap{{"url", "https://media.test/a.jpg"}, {"localPath", path}}}};
  };
  // As text this begins with the media folder's path, yet it resolves to the file outside. A
  // comparison of prefixes without resolving ".." would accept it.
  const QString crafted = media.path() + "/../x";
  EXPECT_FALSE(ChatThreadActions::hasDeletableLocalCopy(withPath(crafted)));
  // Again the same beginning, but without a separator: a neighbour whose name merely starts like
  // the folder's.
  EXPECT_FALSE(ChatThreadActions::hasDeletableLocalCopy(withPath(media.path() + "x")));
  // The counterpart: a real file within the folder is offered, so the refusals above are not
  // simply the answer to everything.
  EXPECT_TRUE(ChatThreadActions::hasDeletableLocalCopy(withPath(inside.fileName())));
  // Calls the deletion directly, without the check that decides whether to offer it, so the
  // manager has to refuse the path itself.
  AttachmentDownloadManager::instance().deleteLocalCopy("https://media.test/a.jpg", crafted);
  EXPECT_TRUE(QFile::exists(outside.fileName()));
  // A received payload never brings a local path at all.
  const QVariantMap received = dmNormalizeMessagePayload(QVariantMap{
      {"id", "s9"}, {"from", peerA}, {"attachment", QVariantMap{{"url", "https://media.test/a.jpg"}, {"localPath", crafted}}}});
  EXPECT_FALSE(received.value("attachment").toMap().contains("localPath"));
  EXPECT_FALSE(ChatThreadActions::hasDeletableLocalCopy(received));
}

namespace {

// A player without sound. It keeps the state it was told, and a note ends only when the test calls
// end().
class ScriptedPlayer : public MediaPlayer {
public:
  // Makes play() throw before any state changes, as a device that cannot be opened would.
  bool refuse = false;
  State current = State::stopped;
  void play(const QUrl& source) override {
    if (refuse) throw std::runtime_error("no audio device");
    played = source;
    current = State::playing;
  }
  void pause() override { current = State::paused; }
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return current; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }
  void end() { Q_EMIT finished(); }
  QUrl played;
};

}  // namespace

TEST_F(ChatThreadTest, VoiceNotesPlayFromPrivateFilesThatGoWhenPlaybackStops) {
  // The playback object owns the players. These pointers are good only while it keeps them, so a
  // player is used here only while its note is still playing.
  QList<ScriptedPlayer*> players;
  bool refuseNext = false;
  MediaPlayer::setFactory([&] {
    auto p = std::make_unique<ScriptedPlayer>();
    // Reads the flag and clears it in one step, so a refusal hits the next player and none after
    // it.
    p->refuse = std::exchange(refuseNext, false);
    players << p.get();
    return p;
  });
  QStringList said;
  const QString audio = QString::fromLatin1(QByteArray("a short tone").toBase64());
  // Hidden and system files are counted too, so a leftover under a dot name would not go
  // unnoticed.
  const auto filesLeft = [] {
    return QDir(ThreadVoicePlayback::folder()).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
  };
  {
    ThreadVoicePlayback playback([&](const QString& t) { said << t; });
    playback.toggle("v1", audio);
    playback.toggle("v2", audio);
    ASSERT_TRUE(playback.isPlaying("v1") && playback.isPlaying("v2")) << "one player per note";
    EXPECT_NE(playback.fileOf("v1"), playback.fileOf("v2"));
    // In Qt's permission bits the last two hex digits stand for group and others, so 0x0077 covers
    // their read, write and execute rights. The masked value must be empty.
    EXPECT_EQ(QFileInfo(ThreadVoicePlayback::folder()).permissions() & 0x0077, QFileDevice::Permissions())
        << "no one else may enter the folder";
    QFile written(playback.fileOf("v1"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a short tone"));
    EXPECT_EQ(filesLeft(), 2);

    playback.toggle("v1", audio);  // stopped by the user
    EXPECT_FALSE(playback.isPlaying("v1"));
    EXPECT_TRUE(playback.isPlaying("v2"));
    EXPECT_EQ(filesLeft(), 1);
    // Index 1 is the player made for v2. Reaching the end must remove the file just as stopping by
    // hand did.
    players.at(1)->end();  // the second reached its end
    EXPECT_EQ(filesLeft(), 0);

    struct Case {
      const char* what;
      QString audio;
      bool refuse;
    };
    // One failure comes from the data and one from the player. Both must give the same message,
    // leave the note not playing and leave no file behind.
    for (const Case& c : {Case{"not Base64", "%%%", false}, Case{"no audio device", audio, true}}) {
      SCOPED_TRACE(c.what);
      said.clear();
      refuseNext = c.refuse;
      playback.toggle("v3", c.audio);
      EXPECT_EQ(said, QStringList{AppLocalizations::of(nullptr).text(tx::msgPlayVoiceFailed)});
      EXPECT_FALSE(playback.isPlaying("v3"));
      EXPECT_EQ(filesLeft(), 0);
    }
    // Left playing on purpose when the block ends, so the destructor is what has to remove the
    // file.
    playback.toggle("v4", audio);
    EXPECT_EQ(filesLeft(), 1);
  }
  EXPECT_EQ(filesLeft(), 0) << "a player that goes takes its file along";
  // The factory is static and its lambda refers to locals of this test. Left in place, it would
  // use dangling references once a later test made a player.
  MediaPlayer::setFactory({});
}
