// The usage summary this device uploads for the user's other devices, its
// device id, the query of every device's rows and the purge when the local
// usage is cleared, over the TLS fake backend and the real preferences file.

#include "usage_world.h"

#include "features/ai_usage/data/ai_usage_api.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <limits>

namespace {

using UsageSyncTest = UsagePageWorld;

// The key must be in the row: the const operator[] of the JSON library does not check for a
// missing one, and get throws if the value is not text.
QString kindOf(const OrderedJson& row) { return QString::fromStdString(row["windowKind"].get<std::string>()); }
// The starts are UTC texts of one fixed width, so comparing two of them as strings also orders
// them by time.
QString startOf(const OrderedJson& row) { return QString::fromStdString(row["bucketStartUtc"].get<std::string>()); }

// Four records become eight rows. The consumed ones add up to 10 + 1 = 11 sent and 20 + 2 = 22
// received, in the month as in the week. The served ones share the month (5 + 3 = 8) but not the
// week, since Saturday 10 January belongs to the week of Monday the 5th. That record is also older
// than 72 hours and so gets no five-hour row.
TEST_F(UsageSyncTest, UploadsMonthWeekAndRecentFiveHourRowsInOrderUnderTheHostId) {
  // Now is Thursday 15 January 2026, 09:00 UTC.
  seedLedger({{"consumed", "llama3", "local", "", ms("2026-01-15T05:00:00Z"), 10, 20},
              {"consumed", "llama3", "local", "", ms("2026-01-14T20:00:00Z"), 1, 2},
              {"served", "llama3", "p1", "Ann", ms("2026-01-15T05:00:00Z"), 5, 7},
              {"served", "llama3", "p1", "", ms("2026-01-10T00:00:00Z"), 3, 4}});
  // Stored before the first sync, because the accountant reads its device id once per process.
  ASSERT_TRUE(Preferences::instance().setString("ai_host_device_id", "host-7"));
  backend.on("POST", "/AiUsage/aggregate", ok(QJsonObject{}));

  EXPECT_EQ(taskResult(AiUsageAccountant::instance().syncToBackend()), true);
  const QList<RecordedRequest> sent = backend.requestsTo("/AiUsage/aggregate");
  // All eight rows travel in a single request.
  ASSERT_EQ(sent.size(), 1);
  // The body is compared as text, so the key order and the missing spaces in this template are
  // part of what is checked.
  const auto row = [](const char* section, const char* peer, const char* name, const char* kind, const char* key,
                      const char* start, int s, int r) {
    return QStringLiteral(R"({"section":"%1","model":"llama3","peerUserId":"%2","peerName":"%3","windowKind":"%4",)"
                          R"("bucketKey":"%5","bucketStartUtc":"%6","sentTokens":%7,"receivedTokens":%8})")
        .arg(section, peer, name, kind, key, start)
        .arg(s)
        .arg(r);
  };
  // Months come first, then weeks, then five-hour rows; within a kind the newer bucket leads, and
  // within one bucket the order is that of the ledger. A name belongs to its row: the week of 5
  // January holds just the nameless record, so it stays empty there.
  const QStringList rows = {
      row("consumed", "local", "", "month", "2026-01", "2026-01-01T00:00:00.000Z", 11, 22),
      // The later record of Ann has no name: the last one given stays.
      row("served", "p1", "Ann", "month", "2026-01", "2026-01-01T00:00:00.000Z", 8, 11),
      row("consumed", "local", "", "week", "2026-01-12", "2026-01-12T00:00:00.000Z", 11, 22),
      row("served", "p1", "Ann", "week", "2026-01-12", "2026-01-12T00:00:00.000Z", 5, 7),
      row("served", "p1", "", "week", "2026-01-05", "2026-01-05T00:00:00.000Z", 3, 4),
      row("consumed", "local", "", "hour5", "2026-01-15T05", "2026-01-15T05:00:00.000Z", 10, 20),
      row("served", "p1", "Ann", "hour5", "2026-01-15T05", "2026-01-15T05:00:00.000Z", 5, 7),
      row("consumed", "local", "", "hour5", "2026-01-14T20", "2026-01-14T20:00:00.000Z", 1, 2),
  };
  // The device name depends on the machine running the test, so it is asked for instead of written
  // out.
  const QString expected = QStringLiteral(R"({"deviceId":"host-7","deviceName":"%1","rows":[%2]})")
                               .arg(AiUsageAccountant::deviceName(), rows.join(u','));
  EXPECT_EQ(QString::fromUtf8(sent.first().body), expected);
  // The host's id is the usage id: the usage's own id is neither made nor stored.
  EXPECT_FALSE(Preferences::instance().getString("ai_usage_device_id"));
}

TEST_F(UsageSyncTest, FiveHourRowsStopSeventyTwoHoursBack) {
  const QDateTime now = utc("2026-01-15T10:00:00Z");
  // This is 12 January, 10:00, itself the start of a five-hour bucket. One millisecond earlier
  // falls into the bucket that began at 05:00.
  const qint64 edge = now.toMSecsSinceEpoch() - 72LL * 3600 * 1000;
  const struct {
    qint64 start;
    // The month and the week row are there in both cases; the third is the five-hour row, which a
    // record exactly 72 hours old still gets.
    int rows;
  } cases[] = {{edge, 3}, {edge - 1, 2}};
  for (const auto& c : cases) {
    const QList<OrderedJson> rows =
        AiUsageAccountant::buildAggregateRows({{"consumed", "m", "local", "", c.start, 1, 1}}, now);
    EXPECT_EQ(rows.size(), c.rows) << c.start;
  }
}

// The sent counts are powers of two, so a sum tells which records went into it: 14 is 2 + 4 + 8,
// the three January records of "served m p", and 12 is 4 + 8, its two in the week of 12 January.
TEST_F(UsageSyncTest, RecordsShareARowOnlyWithTheSameSectionModelAndPeer) {
  const QDateTime now = utc("2026-01-15T10:00:00Z");
  // Same week (Monday 29 December), two months; two five-hour buckets inside the 72 hours.
  const QList<AiUsageRecord> records = {{"served", "m", "p", "", ms("2025-12-31T10:00:00Z"), 1, 0},
                                        {"served", "m", "p", "", ms("2026-01-02T10:00:00Z"), 2, 0},
                                        {"served", "m", "p", "", ms("2026-01-14T10:00:00Z"), 4, 0},
                                        {"served", "m", "p", "", ms("2026-01-14T15:00:00Z"), 8, 0},
                                        {"consumed", "m", "p", "", ms("2026-01-14T15:00:00Z"), 16, 0},
                                        {"served", "n", "p", "", ms("2026-01-14T15:00:00Z"), 32, 0},
                                        {"served", "m", "q", "", ms("2026-01-14T15:00:00Z"), 64, 0}};
  QStringList shape;
  for (const OrderedJson& r : AiUsageAccountant::buildAggregateRows(records, now))
    shape << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(QString::fromStdString(r["section"].get<std::string>()),
                      QString::fromStdString(r["model"].get<std::string>()),
                      QString::fromStdString(r["peerUserId"].get<std::string>()), kindOf(r))
                 .arg(r["sentTokens"].get<qint64>());
  // The week of 29 December joins records of two months (1 + 2 = 3), while the month rows keep
  // them apart. Rows of one bucket stand in the order their first record appears, so "served"
  // leads here because its record does.
  EXPECT_EQ(shape, (QStringList{"served m p month 14", "consumed m p month 16", "served n p month 32",
                                "served m q month 64", "served m p month 1",
                                "served m p week 12", "consumed m p week 16", "served n p week 32",
                                "served m q week 64", "served m p week 3",
                                "served m p hour5 8", "consumed m p hour5 16", "served n p hour5 32",
                                "served m q hour5 64", "served m p hour5 4"}));
}

TEST_F(UsageSyncTest, TwoThousandRowsAreCutToTheFirstEighteenHundred) {
  const QDateTime now = utc("2026-01-15T10:00:00Z");
  // A thousand models, each in a week of its own long ago: 1,000 month rows
  // and 1,000 week rows, no five-hour row.
  QList<AiUsageRecord> records;
  // A 64-bit value, because the thousandth step back is about 605 billion milliseconds, far more
  // than an int holds.
  const qint64 week = 7LL * 24 * 3600 * 1000;
  // The count starts one week back, already outside the 72 hours, and m0 is the newest model.
  for (int i = 0; i < 1000; ++i)
    records.append({"served", QStringLiteral("m%1").arg(i), "p", "", now.toMSecsSinceEpoch() - (i + 1) * week, 1, 1});
  const QList<OrderedJson> rows = AiUsageAccountant::buildAggregateRows(records, now);
  // An ASSERT, since the checks below index up to row 1799.
  ASSERT_EQ(rows.size(), 1800);
  // The cut takes rows from the end of the list, so the 1,000 month rows all stay and 800 week
  // rows follow.
  EXPECT_EQ(kindOf(rows[999]), "month");
  EXPECT_EQ(kindOf(rows[1000]), "week");
  EXPECT_EQ(kindOf(rows[1799]), "week");
  // Newest first within a kind; the 200 oldest weeks are the ones left out.
  for (int i = 1; i < 1800; ++i)
    if (kindOf(rows[i]) == kindOf(rows[i - 1])) {
      // Equal starts are allowed, because several of these weeks fall into the same month.
      ASSERT_GE(startOf(rows[i - 1]), startOf(rows[i])) << i;
    }
  // Row 1799 is the week row at position 1799 - 1000 = 799, and the models are numbered from the
  // newest.
  EXPECT_EQ(QString::fromStdString(rows[1799]["model"].get<std::string>()), "m799");
}

TEST_F(UsageSyncTest, AnEmptyLedgerUploadsNothing) {
  // Having nothing to send counts as success.
  EXPECT_EQ(taskResult(AiUsageAccountant::instance().syncToBackend()), true);
  EXPECT_TRUE(backend.requestsTo("/AiUsage/aggregate").isEmpty());
}

TEST_F(UsageSyncTest, TheOwnDeviceIdIsMadeOnceStoredAndKept) {
  AiUsageAccountant& accountant = AiUsageAccountant::instance();
  // No AI host id is stored yet, so the accountant makes an id of its own: two numbers joined by a
  // dash.
  const QString id = taskResult(accountant.deviceId());
  EXPECT_TRUE(QRegularExpression("^[0-9]+-[0-9]+$").match(id).hasMatch()) << id.toStdString();
  EXPECT_EQ(Preferences::instance().getString("ai_usage_device_id"), id);
  // Read once per process: an AI host id that appears later is not seen until the next start.
  ASSERT_TRUE(Preferences::instance().setString("ai_host_device_id", "host-9"));
  EXPECT_EQ(taskResult(accountant.deviceId()), id);
  restartApp();
  signIn("u1");
  // After the restart the host id wins over the stored own id, which is left in place.
  EXPECT_EQ(taskResult(AiUsageAccountant::instance().deviceId()), "host-9");
  EXPECT_EQ(Preferences::instance().getString("ai_usage_device_id"), id);
}

TEST_F(UsageSyncTest, PreferencesThatCannotBeWrittenGiveAnIdOfThisProcessAlone) {
  // /dev/null is not a directory, so no file can be created below it, whatever rights the test
  // runs with.
  Preferences unwritable(QStringLiteral("/dev/null/prefs.json"));
  AiUsageAccountant& accountant = AiUsageAccountant::instance();
  accountant.setPreferences(&unwritable);
  const QString id = taskResult(accountant.deviceId());
  EXPECT_TRUE(QRegularExpression("^[0-9]+-[0-9]+$").match(id).hasMatch()) << id.toStdString();
  // Nothing could be stored, so the same answer must come from memory.
  EXPECT_EQ(taskResult(accountant.deviceId()), id);
  // The accountant outlives the local preferences object, so its pointer is taken back before the
  // test returns. The checks above are EXPECTs, and a failed one still gets here.
  accountant.setPreferences(nullptr);
}

TEST_F(UsageSyncTest, AFailedPurgeStillClearsTheLedger) {
  seedLedger({{"consumed", "m", "local", "", ms("2026-01-15T05:00:00Z"), 1, 1}});
  // A known id, so that the query of the purge can be checked below.
  ASSERT_TRUE(Preferences::instance().setString("ai_usage_device_id", "dev-1"));
  backend.on("DELETE", "/AiUsage/aggregate", down());
  // Shows that the seeded record was really loaded; without this the empty ledger afterwards would
  // prove nothing.
  ASSERT_EQ(AiUsageStore::instance().all().size(), 1);
  // The server answers the DELETE with 503, yet the call reports success.
  EXPECT_TRUE(runTask(AiUsageAccountant::instance().clearLocalUsage()));
  EXPECT_TRUE(AiUsageStore::instance().all().isEmpty());
  const QList<RecordedRequest> purge = backend.requestsTo("/AiUsage/aggregate");
  ASSERT_EQ(purge.size(), 1);
  EXPECT_EQ(purge.first().method, "DELETE");
  EXPECT_EQ(purge.first().query.queryItemValue("deviceId"), "dev-1");
}

TEST_F(UsageSyncTest, TheQueryAsksInOrderAndReadsBadValuesAsEmpty) {
  // One row with values of the wrong type, one entry that is no object, and one row with a
  // fraction; the totals are left out.
  backend.on("GET", "/AiUsage/aggregate",
             ok(QJsonObject{{"rows", QJsonArray{QJsonObject{{"deviceId", 5}, {"sentTokens", "12"},
                                                            {"receivedTokens", 1e30}, {"bucketStartUtc", "soon"}},
                                                "junk",
                                                QJsonObject{{"sentTokens", 12.9}, {"windowKind", "week"},
                                                            {"bucketStartUtc", "2026-01-12T00:00:00.000Z"}}}}}));
  AiAggregateQuery q;
  q.section = "served";
  q.windowKind = "hour5";
  q.from = utc("2026-01-01T00:00:00Z");
  q.to = utc("2026-01-02T00:00:00Z");
  q.search = "ann";
  const std::optional<AiAggregateResult> result = taskResult(AiUsageApi::getAggregate(q));
  ASSERT_TRUE(result);
  const RecordedRequest asked = backend.requestsTo("/AiUsage/aggregate").first();
  // The parameters are compared as one text, so their order counts, and times are sent with
  // milliseconds.
  EXPECT_EQ(asked.query.toString(QUrl::FullyDecoded),
            "section=served&windowKind=hour5&from=2026-01-01T00:00:00.000Z&to=2026-01-02T00:00:00.000Z&search=ann");
  EXPECT_EQ(result->sentTokens, 0);
  // The text entry "junk" is dropped without failing the rows around it.
  ASSERT_EQ(result->rows.size(), 2);
  const AiAggregateRow& odd = result->rows[0];
  EXPECT_EQ(odd.deviceId, "5");
  EXPECT_EQ(odd.section, "served");
  // A count sent as text is not parsed: "12" reads as 0.
  EXPECT_EQ(odd.sentTokens, 0);
  // 1e30 does not fit into 64 bits and is held at the largest value.
  EXPECT_EQ(odd.receivedTokens, std::numeric_limits<qint64>::max());
  // A start that is no date becomes the present time of the test clock.
  EXPECT_EQ(odd.bucketStartUtc, clock.nowUtc());
  // 12.9 loses its fraction and is not rounded up.
  EXPECT_EQ(result->rows[1].sentTokens, 12);
  EXPECT_EQ(result->rows[1].bucketStartUtc, utc("2026-01-12T00:00:00Z"));
}

}  // namespace
