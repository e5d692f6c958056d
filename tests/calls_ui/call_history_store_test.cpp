// The call history on the backend's "/Call/logs": the stored copy first, the
// server's list after it, deletions and the log of a call the user places.

#include "support/test_world.h"

#include "features/calls/services/call_api.h"
#include "features/calls/services/call_history_store.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Runs the call-history store and the call API against a scripted backend, with the preferences
// holding the stored copy. A test queues replies for "/Call/logs", runs the coroutine to its end,
// and then compares the list in memory, the stored rows and the requests the backend logged. The
// store is a shared instance that keeps its copy under a key made from the user id, so the helpers
// and the sign-in must agree on "me". A copy meant to be found has to be stored before the refresh
// that reads it.
FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Times count back from a fixed noon UTC, so a larger `minutesAgo` is an older call: 30 gives
// 11:30. The keys are capitalised as the server sends them, unlike those of the stored rows.
QJsonObject record(const QString& id, const QString& peer, int minutesAgo, const QString& outcome = "connected") {
  return QJsonObject{{"Id", id},
                     {"PeerUserId", peer},
                     {"PeerFirstName", "Dana"},
                     {"Direction", "incoming"},
                     {"CallType", "voice"},
                     {"Outcome", outcome},
                     {"StartedAt", QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo)
                                       .toString(Qt::ISODate)}};
}

QStringList idsOf(const QList<CallHistoryLog>& logs) {
  QStringList out;
  for (const CallHistoryLog& log : logs) out << log.id;
  return out;
}

class CallHistoryStoreTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
  }
  CallHistoryStore& history() { return CallHistoryStore::instance(); }
  // Reads the preferences directly, not through the store, so a change made only in memory does
  // not pass for a saved one. No copy and an empty copy both give an empty list.
  QStringList storedIds() const {
    const auto text = Preferences::instance().getString(CallHistoryStore::cacheKey("me"));
    QStringList out;
    if (!text) return out;
    for (const QJsonValue& row : QJsonDocument::fromJson(text->toUtf8()).array())
      out << row.toObject().value("id").toString();
    return out;
  }
  // Returns void because ASSERT_TRUE leaves the function with a bare return.
  void storeCopy(const QList<CallHistoryLog>& logs) {
    QJsonArray rows;
    for (const CallHistoryLog& log : logs) rows.append(log.toJson());
    ASSERT_TRUE(Preferences::instance().setString(CallHistoryStore::cacheKey("me"),
                                                  QString::fromUtf8(QJsonDocument(rows).toJson())));
  }
  // Moves the test clock until the task is done, which a reply delayed with `after` waits for. The
  // outcome is shared so that it can outlive this frame if the wait gives up first. An exception
  // from the task is thrown again here; false means it never finished.
  bool drive(QCoro::Task<> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; });
    if (out->error) std::rethrow_exception(out->error);
    return out->done;
  }
};

TEST_F(CallHistoryStoreTest, RefreshShowsTheStoredCopyFirstThenTheServersListNewestFirstAndStoresIt) {
  CallHistoryLog cached;
  cached.id = "old";
  cached.peerId = "dana";
  cached.startedAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
  storeCopy({cached});
  // The delay leaves room for the stored copy to be shown before the answer comes. The records
  // arrive oldest first, one has no id and one has an unknown outcome, so sorting, dropping and
  // the fallback are all exercised.
  backend.on("GET", "/Call/logs",
             ok(QJsonArray{record("b", "dana", 30), record("", "dana", 5), record("a", "eli", 1, "weird")})
                 .after(Millis(400)));
  QList<QStringList> seen;
  QObject::connect(&history().logs(), &ChangeNotifier::changed, &backend,
                   [&] { seen.append(idsOf(history().logs().value())); });

  ASSERT_TRUE(drive(history().refresh()));

  // Two notifications and no more: the server's list replaces the copy instead of merging with it,
  // so "old" is gone, and so is the record with the empty id.
  EXPECT_EQ(seen, (QList<QStringList>{{"old"}, {"a", "b"}}));
  const auto request = backend.requestsTo("/Call/logs");
  ASSERT_EQ(request.size(), 1);
  EXPECT_EQ(request.first().query.queryItemValue("limit"), "200");
  const CallHistoryLog& newest = history().logs().value().first();
  EXPECT_EQ(newest.peerId, "eli");
  // The server said "weird"; an outcome that is not known is read as "pending".
  EXPECT_EQ(newest.outcome, "pending");
  EXPECT_FALSE(newest.outgoing);
  EXPECT_EQ(storedIds(), (QStringList{"a", "b"}));
}

TEST_F(CallHistoryStoreTest, AFailingServerLeavesTheLastListAndItsCopy) {
  CallHistoryLog cached;
  cached.id = "kept";
  cached.startedAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
  storeCopy({cached});
  // One failure carries a JSON message and the other has no JSON to parse. Neither may escape from
  // `refresh`, since `drive` would throw it again.
  for (const FakeReply& reply : {FakeReply::json(QJsonObject{{"message", "down"}}, 500), FakeReply::raw(502)}) {
    backend.on("GET", "/Call/logs", reply);
    ASSERT_TRUE(drive(history().refresh()));
    EXPECT_EQ(idsOf(history().logs().value()), QStringList{"kept"});
    EXPECT_EQ(storedIds(), QStringList{"kept"});
  }
}

TEST_F(CallHistoryStoreTest, ServerRecordsAreReadLeniently) {
  struct Case {
    QJsonObject record;
    QString peerId, peerLabel;
    bool outgoing, video;
    QString outcome;
    std::optional<int> duration;
  };
  // First row: values match in any case, spaces are trimmed and "41" counts as a number. Second:
  // with no user id the email becomes the peer id untrimmed, while the label is trimmed; a missing
  // direction means outgoing and 12.8 is cut to 12. Third: nothing names the peer, and a missing
  // duration stays empty rather than becoming 0.
  const QList<Case> cases = {
      {{{"id", "1"}, {"peerUserId", "u9"}, {"peerFirstName", " Ada "}, {"peerLastName", "Byron"},
        {"direction", "OUTGOING"}, {"callType", "Video"}, {"outcome", " Missed "}, {"durationSeconds", "41"}},
       "u9", "Ada Byron", true, true, "missed", 41},
      {{{"ID", "2"}, {"PeerEmail", " kim@example.com "}, {"Outcome", "ended"}, {"DurationSeconds", 12.8}},
       " kim@example.com ", "kim@example.com", true, false, "ended", 12},
      {{{"id", "3"}, {"direction", "incoming"}, {"outcome", "ringing"}}, "Unknown", "Unknown", false, false,
       "pending", std::nullopt},
  };
  for (const Case& c : cases) {
    const CallHistoryLog log = CallHistoryLog::fromDto(CallLogDto::fromJson(c.record));
    SCOPED_TRACE(log.id.toStdString());
    EXPECT_EQ(log.peerId, c.peerId);
    EXPECT_EQ(log.peerLabel, c.peerLabel);
    EXPECT_EQ(log.outgoing, c.outgoing);
    EXPECT_EQ(log.isVideo, c.video);
    EXPECT_EQ(log.outcome, c.outcome);
    EXPECT_EQ(log.duration, c.duration);
    // The stored copy gives the same record back.
    EXPECT_EQ(CallHistoryLog::fromJson(log.toJson()).toJson(), log.toJson());
  }
}

TEST_F(CallHistoryStoreTest, DeletingARecordRemovesItOnlyWhenTheServerConfirms) {
  backend.on("GET", "/Call/logs", ok(QJsonArray{record("a/1", "dana", 1), record("b", "dana", 2), record("c", "eli", 3)}));
  ASSERT_TRUE(drive(history().refresh()));
  // The slash inside the id must be sent as %2F, or it would split the path into another segment.
  // Null data still counts as a confirmation.
  backend.on("DELETE", "/Call/logs/a%2F1", ok(QJsonValue()));
  backend.on("DELETE", "/Call/logs/b", FakeReply::json(QJsonObject{{"success", false}}, 500));
  // Unlike "b", this refusal is told by the `success` field in the body, so that field has to be
  // read as well.
  backend.on("DELETE", "/Call/logs/c", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}));

  EXPECT_EQ(runTask(history().deleteCallLog("a/1")), true);
  EXPECT_EQ(runTask(history().deleteCallLog("b")), false);
  EXPECT_EQ(runTask(history().deleteCallLog("c")), false);
  // With the log emptied first, an empty request list proves that an empty id is turned down
  // before anything is sent.
  backend.clearLog();
  EXPECT_EQ(runTask(history().deleteCallLog("")), false);
  EXPECT_TRUE(backend.requests().isEmpty());

  EXPECT_EQ(idsOf(history().logs().value()), (QStringList{"b", "c"}));
  EXPECT_EQ(storedIds(), (QStringList{"b", "c"}));
}

TEST_F(CallHistoryStoreTest, RemovingFromTheCacheDropsTheIdsFromTheListAndTheCopy) {
  backend.on("GET", "/Call/logs", ok(QJsonArray{record("a", "dana", 1), record("b", "dana", 2), record("c", "eli", 3)}));
  ASSERT_TRUE(drive(history().refresh()));
  // An empty list removes nothing and succeeds; it does not mean "all".
  ASSERT_TRUE(runTask(history().removeCallLogsFromCache({})));
  EXPECT_EQ(storedIds(), (QStringList{"a", "b", "c"}));
  // "zz" is not in the list: unknown ids are passed over without failing the call.
  ASSERT_TRUE(runTask(history().removeCallLogsFromCache({"a", "c", "zz"})));
  EXPECT_EQ(idsOf(history().logs().value()), QStringList{"b"});
  EXPECT_EQ(storedIds(), QStringList{"b"});
}

TEST_F(CallHistoryStoreTest, LoggingACallSendsTheFiveKeysAndOnlyTheNamesItHas) {
  backend.on("POST", "/Call/logs", ok(record("new", "dana", 0, "pending")));
  CallLogCreateRequest request;
  request.peerUserId = "dana";
  // 13:30 at one hour east of UTC, which has to go out as 12:30 with a Z.
  request.startedAt = QDateTime(QDate(2026, 3, 1), QTime(13, 30), QTimeZone(3600));
  const auto created = runTask(CallApi::createCallLog(request));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->id, "new");
  auto sent = backend.requestsTo("/Call/logs").last();
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  // Compares the whole object, so an optional name sent as an empty string would fail here.
  // Direction, type and outcome are the request's defaults, as the test sets only the peer and the
  // time.
  EXPECT_EQ(sent.json(), (QJsonObject{{"PeerUserId", "dana"},
                                      {"Direction", "outgoing"},
                                      {"CallType", "voice"},
                                      {"Outcome", "pending"},
                                      {"StartedAt", "2026-03-01T12:30:00.000Z"}}));

  request.peerFirstName = "Dana";
  request.peerEmail = "dana@example.com";
  request.callType = "video";
  (void)runTask(CallApi::createCallLog(request));
  sent = backend.requestsTo("/Call/logs").last();
  EXPECT_EQ(sent.json().value("PeerFirstName"), "Dana");
  EXPECT_EQ(sent.json().value("PeerEmail"), "dana@example.com");
  EXPECT_EQ(sent.json().value("CallType"), "video");
  EXPECT_FALSE(sent.json().contains("PeerLastName"));
  EXPECT_FALSE(sent.json().contains("PeerPictureUrl"));
}

TEST_F(CallHistoryStoreTest, ALoggedCallWithoutARecordInTheAnswerFails) {
  // Marked as a success, but the data is an array where a record is expected.
  backend.on("POST", "/Call/logs", ok(QJsonArray{}));
  CallLogCreateRequest request;
  request.peerUserId = "dana";
  request.startedAt = clock.nowUtc();
  try {
    (void)runTask(CallApi::createCallLog(request));
    FAIL() << "an answer without a record was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unexpected response when creating call log");
  }
}

}  // namespace
