// The call history and the missed-call counts on the TLS fake backend's
// "/Call/logs": records of any shape, missed calls recorded here, the marks
// of what the user has seen, and each account keeping its own.

#include "support/test_world.h"

#include "features/calls/services/call_api.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/missed_call_service.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test queues replies on the fake backend, runs a store or API coroutine to its end, then
// reads the result back. The API turns JSON into records, the history store holds them as rows and
// keeps a copy in the preferences, and the missed-call service counts those rows against
// per-person marks. Store and service are singletons tied to the signed-in account, so a test that
// wants stored data read again resets them first. Time comes from the fake clock or from fixed
// offsets.
FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

class CallHistoryTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
  }
  // Minutes are counted from noon UTC on 1 March 2026, so at(-90) is 10:30 that day.
  static QDateTime at(int minutes) { return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(60 * minutes); }
  // An empty peer or e-mail leaves its key out altogether, so the record lacks the field instead
  // of carrying a blank one.
  static QJsonObject missed(const QString& id, const QString& peer, const QString& email, int minutes) {
    QJsonObject r{{"id", id}, {"direction", "incoming"}, {"outcome", "missed"}, {"startedAt", at(minutes).toString(Qt::ISODate)}};
    if (!peer.isEmpty()) r.insert("peerUserId", peer);
    if (!email.isEmpty()) r.insert("peerEmail", email);
    return r;
  }
  // Moves the fake clock until the task ends, for tasks that wait on timers. A task that never
  // ends gives false, while one that throws throws again here, inside the test.
  bool drive(QCoro::Task<> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; });
    if (out->error) std::rethrow_exception(out->error);
    return out->done;
  }
  // Returns void because ASSERT_TRUE leaves its function with a plain return. The reply stays set
  // for the path until a test sets another.
  void load(const QJsonArray& records) {
    backend.on("GET", "/Call/logs", ok(records));
    ASSERT_TRUE(drive(CallHistoryStore::instance().refresh()));
  }
  CallHistoryStore& history() { return CallHistoryStore::instance(); }
  MissedCallService& missedCalls() { return MissedCallService::instance(); }
};

TEST_F(CallHistoryTest, ABareListAndOneUnderItemsGiveTheSameRecords) {
  const QJsonArray records{missed("a", "dana", "", 0), missed("b", "eli", "", -5)};
  std::vector<QList<CallLogDto>> seen;
  // ok() already wraps its argument under "data", so the last shape is a "data" object inside
  // another.
  for (const QJsonValue& data : {QJsonValue(records), QJsonValue(QJsonObject{{"items", records}}),
                                 QJsonValue(QJsonObject{{"Items", records}}), QJsonValue(QJsonObject{{"data", records}})}) {
    backend.on("GET", "/Call/logs", ok(data));
    const auto fetched = runTask(CallApi::fetchCallLogs());
    ASSERT_TRUE(fetched);
    seen.push_back(*fetched);
  }
  // The size is checked first, since four empty lists would also equal each other.
  ASSERT_EQ(seen.front().size(), 2);
  for (const auto& list : seen) EXPECT_EQ(list, seen.front());
  // One record on its own is a list of one; an empty answer is none.
  backend.on("GET", "/Call/logs", ok(missed("solo", "dana", "", 0)));
  EXPECT_EQ(runTask(CallApi::fetchCallLogs()).value_or(QList<CallLogDto>{}).size(), 1);
  backend.on("GET", "/Call/logs", ok(QJsonObject{}));
  // The fallback holds one blank record, so a failed fetch cannot pass for an empty answer.
  EXPECT_TRUE(runTask(CallApi::fetchCallLogs()).value_or(QList<CallLogDto>{{}}).isEmpty());
}

TEST_F(CallHistoryTest, RecordsOfAnyShapeAreReadLeniently) {
  const qint64 ms = at(-90).toMSecsSinceEpoch();
  struct Case {
    const char* name;
    QJsonObject record;
    QString peerId, label, outcome;
    QDateTime started;
    std::optional<int> duration;
  };
  // Keys match whatever their case, and texts are trimmed: "Connected " becomes "connected" and "
  // Ray " becomes "Ray". An outcome outside the known set, or none, reads as "pending". A duration
  // of 12.8 is cut to 12, and 11:00 at +01:00 is 10:00 UTC, which is at(-120).
  const std::vector<Case> cases = {
      {"outcome with a capital and a space", {{"Id", "1"}, {"PeerUserId", "u1"}, {"Outcome", "Connected "}, {"StartedAt", at(0).toString(Qt::ISODate)}},
       "u1", "Unknown", "connected", at(0), std::nullopt},
      {"unknown outcome, nobody named", {{"id", "2"}, {"outcome", "on hold"}, {"startedAt", double(ms)}},
       "Unknown", "Unknown", "pending", at(-90), std::nullopt},
      // A callee in another call turned it away: said so, not left pending.
      {"busy", {{"id", "2b"}, {"peerUserId", "u2"}, {"outcome", "Busy"}, {"startedAt", double(ms)}},
       "u2", "Unknown", "busy", at(-90), std::nullopt},
      {"start as a text of digits, duration as text", {{"id", "3"}, {"peerId", "u3"}, {"peerLastName", " Ray "},
        {"startedat", QString::number(ms)}, {"durationSeconds", "61"}},
       "u3", "Ray", "pending", at(-90), 61},
      {"e-mail only, fractional duration", {{"id", "4"}, {"peerEmail", "kim@example.com"}, {"durationSeconds", 12.8},
        {"startedAt", "2026-03-01T11:00:00+01:00"}},
       "kim@example.com", "kim@example.com", "pending", at(-120), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallHistoryLog log = CallHistoryLog::fromDto(CallLogDto::fromJson(c.record));
    EXPECT_EQ(log.peerId, c.peerId);
    EXPECT_EQ(log.peerLabel, c.label);
    EXPECT_EQ(log.outcome, c.outcome);
    // QDateTime compares instants, so a local start equals the UTC one expected. The time spec
    // therefore needs the check of its own that follows.
    EXPECT_EQ(log.startedAt, c.started);
    EXPECT_EQ(log.startedAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(log.duration, c.duration);
  }
  // A start nobody can read is now.
  const CallLogDto unreadable = CallLogDto::fromJson({{"id", "5"}, {"startedAt", "soon"}});
  EXPECT_EQ(unreadable.startedAt, clock.nowUtc());
}

TEST_F(CallHistoryTest, ALogIdIsOnePathSegment) {
  backend.on("GET", "/Call/logs", ok(QJsonArray{missed("a/b?c=1", "dana", "", 0), missed("..", "dana", "", -1)}));
  ASSERT_TRUE(drive(history().refresh()));
  backend.on("DELETE", "/Call/logs/a%2Fb%3Fc%3D1", ok(QJsonValue()));
  // Drops the refresh's GET from the log, so that the single request expected below can only be
  // the DELETE.
  backend.clearLog();
  EXPECT_EQ(runTask(history().deleteCallLog("a/b?c=1")), true);
  // A dot segment would climb out of the path: it is not sent at all.
  EXPECT_EQ(runTask(history().deleteCallLog("..")), false);
  const auto sent = backend.requests();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().path, "/Call/logs/a%2Fb%3Fc%3D1");
  EXPECT_TRUE(sent.first().query.isEmpty()) << "the id's \"?\" started no query";
  // Two rows were loaded and one was deleted; the ".." row stays because its delete was refused.
  EXPECT_EQ(history().logs().value().size(), 1);
  EXPECT_THROW((void)runTask(CallApi::deleteCallLog("")), std::invalid_argument);
}

TEST_F(CallHistoryTest, AMissedCallRecordedTwiceIsOneRowAndCounts) {
  load(QJsonArray{missed("s1", "dana", "", -30)});
  const CallHistoryLog first = *runTask(history().recordMissed("c-9", true, "dana", "Dana", at(-10)));
  // The id alone decides what is a repeat: the flag and the start differ here, yet the first row
  // comes back unchanged.
  const CallHistoryLog again = *runTask(history().recordMissed("c-9", false, "dana", "Dana", at(-5)));
  EXPECT_EQ(again, first);
  EXPECT_EQ(history().logs().value().size(), 2);
  EXPECT_EQ(history().logs().value().first().id, "c-9") << "newest first";
  const CallHistoryLog unnamed = *runTask(history().recordMissed("", false, "eli", "Eli", at(-1)));
  // A call without an id gets one built from the peer and the start in milliseconds.
  EXPECT_EQ(unnamed.id, QStringLiteral("missed_eli_%1").arg(at(-1).toMSecsSinceEpoch()));
  // Rows "s1" and "c-9" make two; recording "c-9" again added nothing.
  EXPECT_EQ(missedCalls().missedCountFor("dana", ""), 2);
  EXPECT_EQ(missedCalls().counts().value(), (QHash<QString, int>{{"dana", 2}, {"eli", 1}}));
  EXPECT_EQ(missedCalls().total(), 3);
  // The stored copy holds them, and a cache that does not decode is none.
  const auto stored = QJsonDocument::fromJson(Preferences::instance().getString(CallHistoryStore::cacheKey("me"))->toUtf8());
  EXPECT_EQ(stored.array().size(), 3);
}

TEST_F(CallHistoryTest, AStoredCopyThatDoesNotDecodeCountsAsEmpty) {
  // With the server failing, refresh still completes and the rows can come only from the stored
  // copy.
  backend.on("GET", "/Call/logs", FakeReply::raw(503));
  // In turn: no JSON, an object where an array belongs, and an array in which only the last entry
  // is an object with an id.
  for (const char* copy : {"not json", R"({"id":"x"})", R"([1, "two", {"peerId":"no id"}, {"id":"ok","peerId":"dana"}])"}) {
    SCOPED_TRACE(copy);
    // Drops the rows held in memory, so each round reads the copy written just below.
    history().reset();
    ASSERT_TRUE(Preferences::instance().setString(CallHistoryStore::cacheKey("me"), QString::fromUtf8(copy)));
    ASSERT_TRUE(drive(history().refresh()));
    QStringList ids;
    for (const CallHistoryLog& log : history().logs().value()) ids << log.id;
    EXPECT_EQ(ids, QString::fromUtf8(copy).contains("\"ok\"") ? QStringList{"ok"} : QStringList{});
  }
}

TEST_F(CallHistoryTest, APersonKnownByIdInOneRowAndByEmailInAnotherIsCountedOncePerRow) {
  // Row 2 carries the e-mail as its user id as well, and row 3 has both the id and an untidy
  // e-mail. Rows 5 and 6 must not count, being outgoing and declined.
  load(QJsonArray{missed("1", "u2", "", -30), missed("2", "dana@example.com", "dana@example.com", -20),
                  missed("3", "u2", " DANA@example.com", -10), missed("4", "u9", "", -5),
                  QJsonObject{{"id", "5"}, {"peerUserId", "u2"}, {"direction", "outgoing"}, {"outcome", "missed"}},
                  QJsonObject{{"id", "6"}, {"peerUserId", "u2"}, {"direction", "incoming"}, {"outcome", "declined"}}});
  struct Case {
    const char* name;
    QString id, email;
    int count;
  };
  // Id and e-mail together match rows 1, 2 and 3, with row 3 counted once though both keys fit.
  // The id alone finds rows 1 and 3, the e-mail alone rows 2 and 3.
  for (const Case& c : std::vector<Case>{{"id and e-mail", "u2", "Dana@Example.com", 3},
                                         {"id alone", " U2 ", "", 2},
                                         {"e-mail alone", "", "dana@example.com", 2},
                                         {"neither", "", "", 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MissedCallService::keysFor(c.id, c.email).size(), (c.id.isEmpty() ? 0 : 1) + (c.email.isEmpty() ? 0 : 1));
    EXPECT_EQ(missedCalls().missedCountFor(c.id, c.email), c.count);
  }
  // Both texts become "dana@x" once trimmed and lower-cased, so one key is left.
  EXPECT_EQ(MissedCallService::keysFor(" Dana@x ", "dana@X"), QStringList{"dana@x"});
}

TEST_F(CallHistoryTest, SeenCallsStaySeenAndALaterOneCountsAgain) {
  // One from a clock running ahead, stamped after now.
  const auto stamped = [this](const char* id, const char* email, int minutes) {
    QJsonObject r = missed(id, "u2", email, 0);
    // Replaces the fixed start with one relative to the fake clock, because marks are compared
    // with the current time.
    r.insert("startedAt", clock.nowUtc().addSecs(60 * minutes).toString(Qt::ISODate));
    return r;
  };
  load(QJsonArray{stamped("1", "dana@example.com", -10), stamped("2", "", 30)});
  ASSERT_EQ(missedCalls().missedCountFor("u2", ""), 2);
  const int before = missedCalls().revision().value();
  missedCalls().clearFor("u2", "dana@example.com");
  EXPECT_GT(missedCalls().revision().value(), before);
  EXPECT_EQ(missedCalls().missedCountFor("u2", "dana@example.com"), 0) << "the future-stamped call is covered too";
  EXPECT_EQ(missedCalls().total(), 0);
  const int cleared = missedCalls().revision().value();
  // The id is already marked up to the latest call, so the revision must stay put and listeners
  // are not woken for nothing.
  missedCalls().clearFor("u2", "");
  EXPECT_EQ(missedCalls().revision().value(), cleared) << "marks only grow: nothing changed";

  // An hour carries the clock past the call stamped 30 minutes ahead. Without it the next call
  // would fall before the mark and count as seen.
  clock.advance(Millis(60 * 60 * 1000));
  (void)runTask(history().recordMissed("3", false, "u2", "Dana"));
  EXPECT_EQ(missedCalls().missedCountFor("", "dana@example.com"), 0) << "the new row names no e-mail";
  EXPECT_EQ(missedCalls().missedCountFor("u2", "dana@example.com"), 1);

  // The marks come back from the preferences, for this account only.
  const QString key = MissedCallService::kClearedKeyPrefix + "me";
  ASSERT_TRUE(Preferences::instance().getString(key));
  // A mark may be a text of digits; "later" and 1.5 are not whole millisecond values and are
  // dropped on reading.
  ASSERT_TRUE(Preferences::instance().setString(key, QStringLiteral(R"({"u2":"%1","junk":"later","half":1.5})")
                                                         .arg(clock.nowUtc().toMSecsSinceEpoch())));
  // Forgets the marks in memory, so the next read has to take them from the preferences.
  missedCalls().reset();
  EXPECT_EQ(missedCalls().cleared().value(), (QHash<QString, qint64>{{"u2", clock.nowUtc().toMSecsSinceEpoch()}}));
  EXPECT_EQ(missedCalls().missedCountFor("u2", ""), 0);

  signIn("other");
  ASSERT_EQ(AccountSession::current().userId(), "other");
  // No reply from the server means that any row seen here would have leaked from the first
  // account's copy.
  backend.on("GET", "/Call/logs", FakeReply::raw(503));
  ASSERT_TRUE(drive(history().refresh()));
  EXPECT_TRUE(history().logs().value().isEmpty()) << "another account reads no copy of mine";
  EXPECT_TRUE(missedCalls().cleared().value().isEmpty());
  (void)runTask(history().recordMissed("9", false, "u2", "Dana", clock.nowUtc().addSecs(-7200)));
  // The call lies two hours back, before the first account's mark, so it would count 0 if that
  // mark applied here.
  EXPECT_EQ(missedCalls().missedCountFor("u2", ""), 1) << "my marks are not theirs";
}

}  // namespace
