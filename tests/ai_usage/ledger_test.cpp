// The usage ledger on a real preferences file and a fake clock: bucket
// arithmetic, what a record adds where, the stored rows, pruning, a cold
// store's window sums and rows read from the table, an older build's text
// carried over, and damaged texts and files.

#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "core/runtime/sqlite_database.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/domain/usage_buckets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Converts as well as parses, so a text with an offset ends up as the same moment in UTC.
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC(); }

class LedgerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    prefs = std::make_unique<Preferences>(dir.filePath("preferences.db"));
  }
  // A new store on the same files has nothing in memory yet, so it stands for a restart: what it
  // returns must come from the disk.
  std::unique_ptr<AiUsageStore> freshStore() { return std::make_unique<AiUsageStore>(*prefs, QStringLiteral("u1")); }
  QString dbPath() const { return AiUsageStore::databasePathBeside(prefs->filePath()); }
  // The rows stored for `user`, read from the file and written out as the
  // ledger's text; empty when there are none.
  QString stored(const QString& user = QStringLiteral("u1")) const {
    if (!QFile::exists(dbPath())) return QString();
    SqliteDatabase db(dbPath());
    // Reads through a connection of its own, past the store and its memory, so it sees just what
    // has been committed. Ordering by id gives the rows in the order they were inserted.
    SqliteStatement rows(db, QStringLiteral("SELECT section, model, peer, peer_name, bucket_ms, sent, received FROM "
                                            "usage_records WHERE user = ?1 ORDER BY id"));
    rows.bind(1, user);
    QList<AiUsageRecord> records;
    while (rows.step())
      records.append(AiUsageRecord{rows.columnText(0), rows.columnText(1), rows.columnText(2), rows.columnText(3),
                                   rows.columnInt64(4), rows.columnInt64(5), rows.columnInt64(6)});
    return records.isEmpty() ? QString() : QString::fromUtf8(AiUsageStore::encode(records));
  }
  // Received comes before sent here, as in AiUsageStore::record, while AiUsageRecord holds sent
  // before received. Mixing up the two orders compiles without a word.
  void record(AiUsageStore& store, const QString& model, qint64 received, qint64 sent,
              const QString& section = QStringLiteral("served"), const QString& peer = QStringLiteral("p1")) {
    ASSERT_TRUE(runTask(store.record(section, model, peer, received, sent)));
  }

  // Members are destroyed in reverse order, so the preferences go before the folder that holds
  // their file is removed.
  QTemporaryDir dir;
  ScopedFakeClock clock{utc("2025-03-03T10:10:00Z")};
  std::unique_ptr<Preferences> prefs;
};

TEST(UsageBuckets, BucketsKeysEstimatesAndEngineCounts) {
  EXPECT_EQ(UsageBuckets::fiveHourStart(utc("2025-03-09T23:59:00Z")), utc("2025-03-09T20:00:00Z"));
  // 01:30 at two hours ahead is 23:30 UTC on the 9th, so the bucket is that of the day before:
  // buckets follow UTC, not the zone of the time passed in.
  EXPECT_EQ(UsageBuckets::fiveHourStart(QDateTime(QDate(2025, 3, 10), QTime(1, 30), QTimeZone(7200))),
            utc("2025-03-09T20:00:00Z"));
  // 9 March 2025 is a Sunday and belongs to the week begun on Monday the 3rd. The next line checks
  // that a Monday opens its own week.
  EXPECT_EQ(UsageBuckets::weekStart(utc("2025-03-09T10:00:00Z")), utc("2025-03-03T00:00:00Z"));
  EXPECT_EQ(UsageBuckets::weekStart(utc("2025-03-03T08:00:00Z")), utc("2025-03-03T00:00:00Z"));
  EXPECT_EQ(UsageBuckets::monthStart(utc("2025-03-31T23:00:00Z")), utc("2025-03-01T00:00:00Z"));
  EXPECT_EQ(UsageBuckets::keyFor(UsageWindow::month, utc("2025-03-09T00:00:00Z")), "2025-03");
  EXPECT_EQ(UsageBuckets::keyFor(UsageWindow::week, utc("2025-03-03T00:00:00Z")), "2025-03-03");
  EXPECT_EQ(UsageBuckets::keyFor(UsageWindow::fiveHour, utc("2025-03-09T05:00:00Z")), "2025-03-09T05");

  // One token for every four characters, rounded up, after trimming: "abcde" is 5 and gives 2, and
  // the last text has 9 left once its blanks are gone and gives 3.
  const struct {
    const char* text;
    qint64 tokens;
  } estimates[] = {{"", 0}, {"   ", 0}, {"abc", 1}, {"abcde", 2}, {"abcdefgh", 2}, {"  abcdefghi \n", 3}};
  for (const auto& c : estimates) EXPECT_EQ(estimateTokens(QString::fromLatin1(c.text)), c.tokens) << c.text;

  // A usage block of zeros gives way to the eval counts. A count given as text is not read, a
  // fraction is cut off (7.9 gives 7), and numbers outside 64 bits are held at the nearer end. An
  // answer that is no object counts as nothing.
  const struct {
    const char* json;
    std::pair<qint64, qint64> counts;
  } answers[] = {
      {R"({"usage": {"prompt_tokens": 0, "completion_tokens": 0}, "prompt_eval_count": 12, "eval_count": 30})", {12, 30}},
      {R"({"usage": {"prompt_tokens": 5}})", {5, 0}},
      {R"({"usage": {"prompt_tokens": "5"}, "eval_count": 7.9})", {0, 7}},
      {R"({"prompt_eval_count": 1e300, "eval_count": -1e300})",
       {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
      {R"([1, 2])", {0, 0}},
  };
  for (const auto& c : answers) {
    const QJsonDocument doc = QJsonDocument::fromJson(c.json);
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    EXPECT_EQ(parseUsageTokens(value), c.counts) << c.json;
  }
}

TEST_F(LedgerTest, RecordsAddUpPerFiveHourBucketAndAreStoredInTheirOrder) {
  auto store = freshStore();
  int changes = 0;
  QObject::connect(&store->revision(), &ChangeNotifier::changed, [&] { ++changes; });

  record(*store, "llama", 0, 0);
  // Counts below zero are taken as zero, and a record with nothing left in it writes no row and
  // signals no change.
  record(*store, "llama", -3, -1);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(stored().isEmpty());

  // The negative half counts as 0 and the other half is kept, so this adds 10 sent and 0 received.
  record(*store, "llama", -5, 10);
  clock.setNowUtc(utc("2025-03-03T14:50:00Z"));
  // 14:50 is still in the bucket of 10:00, so this joins the row above: 10 + 30 = 40 sent and 0 +
  // 20 = 20 received.
  record(*store, "llama", 20, 30);
  // Two answers finishing together: neither is lost.
  auto first = store->record("consumed", QString::fromUtf8("modèle"), "local", 1, 2);
  // Started before the first is awaited. Both must land in one row, 2 + 4 = 6 sent and 1 + 3 = 4
  // received; a write based on a stale sum would lose one of them.
  auto second = store->record("consumed", QString::fromUtf8("modèle"), "local", 3, 4);
  ASSERT_TRUE(runTask(std::move(first)));
  ASSERT_TRUE(runTask(std::move(second)));
  // A bucket ends just before its fifth hour is full, so 15:00 sharp opens a new row.
  clock.setNowUtc(utc("2025-03-03T15:00:00Z"));
  record(*store, "llama", 1, 1);
  // One signal for each record that added something, even when it went into an existing row; the
  // two empty ones gave none.
  EXPECT_EQ(changes, 5);

  EXPECT_EQ(stored(),
            QString::fromUtf8(R"([{"s":"served","m":"llama","p":"p1","n":"","b":"2025-03-03T10:00:00.000Z","x":40,"r":20},)"
                              R"({"s":"consumed","m":"modèle","p":"local","n":"","b":"2025-03-03T10:00:00.000Z","x":6,"r":4},)"
                              R"({"s":"served","m":"llama","p":"p1","n":"","b":"2025-03-03T15:00:00.000Z","x":1,"r":1}])"));
  // The size is in UTF-8 bytes, not characters. The "è" takes two bytes, and the check further
  // down that bytes outnumber characters keeps this comparison from passing by chance.
  EXPECT_EQ(store->approxSizeBytes(), stored().toUtf8().size());
  // Written as the JSON writer writes it, escapes included.
  const QList<AiUsageRecord> odd{{"served", QString::fromUtf8("a\"b\\c\n\t\x01é"), "p", "", 0, 1, 2}};
  // Parsing the text and writing it again must give the same bytes, which holds encode to the
  // general writer's escapes for quotes, backslashes and control characters.
  EXPECT_EQ(AiUsageStore::encode(odd), OrderedJsonIo::toBytes(*OrderedJsonIo::parse(AiUsageStore::encode(odd))));
  EXPECT_EQ(AiUsageStore::decode(AiUsageStore::encode(odd)), odd);
  EXPECT_GT(stored().toUtf8().size(), stored().size());

  // Another user on this computer has a ledger of its own.
  AiUsageStore other(*prefs, QStringLiteral("u2"));
  // The stored rows are kept apart by user: the same file already holds rows of u1 here.
  EXPECT_TRUE(other.all().isEmpty());

  ASSERT_TRUE(runTask(store->clear()));
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_EQ(store->approxSizeBytes(), 0);
  EXPECT_TRUE(store->all().isEmpty());
  // Clearing signals once, however many rows it removes.
  EXPECT_EQ(changes, 6);
}

TEST_F(LedgerTest, TheKeptSumsFollowEveryChangeOfTheLedger) {
  auto store = freshStore();
  ai_usage::UsageFilter served;
  served.section = QStringLiteral("served");
  // The section is left at its default, which selects the consumed rows, as the sums below show.
  ai_usage::UsageFilter consumed;
  const auto sent = [&](const ai_usage::UsageFilter& f) { return store->rows(f).sent; };
  EXPECT_EQ(sent(served), 0);
  record(*store, "llama", 1, 10);
  // Asking between the records matters: it makes the store keep a sum, which the next record then
  // has to bring up to date.
  EXPECT_EQ(sent(served), 10);
  EXPECT_EQ(sent(consumed), 0);
  // Into the bucket already summed, and into a new one.
  record(*store, "llama", 1, 5);
  record(*store, "phi", 0, 2, QStringLiteral("consumed"), QStringLiteral("local"));
  EXPECT_EQ(sent(served), 15);
  EXPECT_EQ(sent(consumed), 2);
  // Both llama records fell into one month and one peer, so they show as a single row.
  EXPECT_EQ(store->rows(served).rows.size(), 1);
  // More filters than are kept, then back to the first.
  for (const UsageWindow w : {UsageWindow::week, UsageWindow::fiveHour}) {
    ai_usage::UsageFilter f = served;
    f.window = w;
    EXPECT_EQ(sent(f), 15);
  }
  ai_usage::UsageFilter search = served;
  search.query = QStringLiteral("nothing like it");
  EXPECT_EQ(sent(search), 0);
  // The search that found nothing must not disturb the sum for the filter without a query.
  EXPECT_EQ(sent(served), 15);
  ASSERT_TRUE(runTask(store->clear()));
  // A sum still kept from before the clearing would give 15 here.
  EXPECT_EQ(sent(served), 0);
  EXPECT_TRUE(store->rows(consumed).rows.isEmpty());
}

TEST_F(LedgerTest, AColdStoreSumsItsWindowsFromTheStoredText) {
  {
    // The writer lives in a block of its own and is gone before the sums are asked for, so nothing
    // in its memory can help.
    auto writer = freshStore();
    record(*writer, "m", 100, 0);                                              // 10:00 bucket, served to p1
    record(*writer, "m", 7, 0, QStringLiteral("served"), QStringLiteral("p2"));
    record(*writer, "m", 50, 0, QStringLiteral("consumed"), QStringLiteral("local"));
  }
  // The 10:00 bucket counts until 15:00, so p1 has 100 at 14:59 and 0 at 15:01. Without a peer the
  // week adds both, 100 + 7 = 107. Sunday the 9th is still in the week of the 3rd, and Monday the
  // 10th is not.
  const struct {
    const char* now;
    std::optional<QString> peer;
    const char* section;
    UsageWindow window;
    qint64 tokens;
  } cases[] = {
      {"2025-03-03T14:59:00Z", QStringLiteral("p1"), "served", UsageWindow::fiveHour, 100},
      {"2025-03-03T15:01:00Z", QStringLiteral("p1"), "served", UsageWindow::fiveHour, 0},
      {"2025-03-03T15:01:00Z", std::nullopt, "served", UsageWindow::week, 107},
      {"2025-03-09T23:00:00Z", std::nullopt, "consumed", UsageWindow::week, 50},
      {"2025-03-10T00:00:00Z", std::nullopt, "consumed", UsageWindow::week, 0},
      {"2025-03-31T23:00:00Z", QStringLiteral("p2"), "served", UsageWindow::month, 7},
  };
  for (const auto& c : cases) {
    // A new store for each case, since an earlier sum could have left something in memory for the
    // next one.
    auto cold = freshStore();  // nothing loaded before the sum
    EXPECT_EQ(cold->windowTokens(utc(c.now), c.peer, QString::fromLatin1(c.section), c.window), c.tokens)
        << c.now << " " << c.section;
  }
}

// A store that has read nothing sums from the table alone; one that has read
// the whole ledger sums it in memory. Both must give the page the same figures:
// rows out of time order, windows and days that start on a row's bucket, a day
// range in another time zone, counts that pass the largest count or were
// stored below 0, a peer with no rows, another user's rows and no ledger.
TEST_F(LedgerTest, SumsReadFromTheTableMatchTheLedgerSummedInMemory) {
  constexpr qint64 big = std::numeric_limits<qint64>::max();
  const auto ms = [](const char* iso) { return utc(iso).toMSecsSinceEpoch(); };
  (void)freshStore()->all();  // makes the table
  {
    // Inserts straight into the table, because record() takes the bucket from the clock, takes no
    // peer name and turns a negative count into 0, and these rows need all three.
    SqliteDatabase db(dbPath());
    SqliteStatement add(db, QStringLiteral("INSERT INTO usage_records(user, section, model, peer, peer_name, "
                                           "bucket_ms, sent, received) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
    const struct {
      const char* user;
      const char* section;
      const char* model;
      const char* peer;
      const char* name;
      const char* bucket;
      qint64 sent;
      qint64 received;
    } rows[] = {
        {"u1", "consumed", "m1", "local", "", "2025-03-03T10:00:00Z", 5, 6},
        {"u1", "consumed", "m1", "local", "", "2025-02-28T20:00:00Z", 1, 1},
        {"u1", "consumed", "m2", "local", "", "2025-03-02T20:00:00Z", 10, 20},
        {"u1", "served", "m1", "p1", "", "2025-03-03T05:00:00Z", big - 5, 1},
        {"u1", "served", "m1", "p1", "Pat", "2025-03-03T10:00:00Z", 10, 0},
        {"u1", "served", "m1", "p2", "", "2025-03-01T00:00:00Z", -7, 3},
        {"u2", "served", "m1", "p1", "Other", "2025-03-03T10:00:00Z", 1000, 1000},
        {"u1", "consumed", "m1", "local", "", "2025-03-01T00:00:00Z", 100, 0},
    };
    for (const auto& r : rows) {
      // SQLite refuses new values on a statement that has been stepped until it is reset.
      add.reset();
      add.bind(1, QString::fromLatin1(r.user)).bind(2, QString::fromLatin1(r.section));
      add.bind(3, QString::fromLatin1(r.model)).bind(4, QString::fromLatin1(r.peer));
      add.bind(5, QString::fromLatin1(r.name)).bind(6, ms(r.bucket));
      add.bind(7, r.sent).bind(8, r.received);
      add.run();
    }
  }
  // Turns the rows and totals into text, so that one comparison covers values and order and a
  // failure prints the figures.
  const auto shown = [](const ai_usage::UsageRows& sums) {
    QStringList out;
    for (const AiAggregateRow& r : sums.rows)
      out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(r.model, r.peerUserId, r.peerName, r.bucketKey,
                                                        r.bucketStartUtc.toString(Qt::ISODate))
                 .arg(r.sentTokens)
                 .arg(r.receivedTokens);
    out << QStringLiteral("total %1/%2").arg(sums.sent).arg(sums.received);
    return out;
  };
  const QTimeZone tokyo("Asia/Tokyo");
  // These days run from 15:00 UTC on the 2nd to 15:00 UTC on the 3rd. Both p1 rows of the 3rd fall
  // inside; the p2 row of the 1st does not.
  ai_usage::UsageFilter tokyoDays{QStringLiteral("served"), UsageWindow::week,
                                  QDateTime(QDate(2025, 3, 3), QTime(0, 0), tokyo),
                                  QDateTime(QDate(2025, 3, 4), QTime(0, 0), tokyo), QString()};
  const std::vector<ai_usage::UsageFilter> filters = {
      {QStringLiteral("consumed"), UsageWindow::month, {}, {}, {}},
      {QStringLiteral("consumed"), UsageWindow::week, {}, {}, {}},
      {QStringLiteral("consumed"), UsageWindow::fiveHour, utc("2025-03-01T00:00:00Z"), {}, {}},
      {QStringLiteral("served"), UsageWindow::week, {}, {}, {}},
      tokyoDays,
      {QStringLiteral("served"), UsageWindow::month, {}, {}, QStringLiteral("pat")},
  };
  // Loads the whole ledger once, so its sums are made in memory, while each fresh store below is
  // asked for its sums first.
  auto warm = freshStore();
  (void)warm->all();
  for (const ai_usage::UsageFilter& f : filters)
    EXPECT_EQ(shown(freshStore()->rows(f)), shown(warm->rows(f))) << f.section.toStdString() << " " << int(f.window);

  // What the figures are, so that both ways cannot be wrong alike.
  EXPECT_EQ(shown(freshStore()->rows(filters[0])),
            (QStringList{"m1|local||2025-03|2025-03-01T00:00:00+00:00|105|6",
                         "m1|local||2025-02|2025-02-01T00:00:00+00:00|1|1",
                         "m2|local||2025-03|2025-03-01T00:00:00+00:00|10|20", "total 116/27"}));
  // big - 5 and 10 would pass the largest count, so the sum is held there instead of wrapping to a
  // negative number. The name comes from the one row that has it.
  EXPECT_EQ(shown(freshStore()->rows(tokyoDays)),
            (QStringList{"m1|p1|Pat|2025-03-03|2025-03-03T00:00:00+00:00|" + QString::number(big) + "|1",
                         "total " + QString::number(big) + "/1"}));

  const QDateTime now = utc("2025-03-03T10:10:00Z");
  // These sums add sent and received together. Consumed in the month is 11 + 30 + 100 = 141,
  // without the February row, and in the week just 11, as 2 March is a Sunday of the week before.
  // For p2 the stored -7 counts as 0, which leaves the 3 received.
  const struct {
    std::optional<QString> peer;
    const char* section;
    UsageWindow window;
    qint64 tokens;
  } windows[] = {
      {std::nullopt, "consumed", UsageWindow::fiveHour, 11},
      {std::nullopt, "consumed", UsageWindow::week, 11},
      {std::nullopt, "consumed", UsageWindow::month, 141},
      {QStringLiteral("p1"), "served", UsageWindow::week, big},
      {QStringLiteral("p1"), "served", UsageWindow::fiveHour, 10},
      {QStringLiteral("p2"), "served", UsageWindow::month, 3},
      {QStringLiteral("nobody"), "served", UsageWindow::month, 0},
      {std::nullopt, "served", UsageWindow::month, big},
  };
  for (const auto& w : windows) {
    const QString section = QString::fromLatin1(w.section);
    EXPECT_EQ(freshStore()->windowTokens(now, w.peer, section, w.window), w.tokens)
        << w.peer.value_or("all").toStdString() << " " << w.section << " " << int(w.window);
    // The same question to the store that sums in memory, which must agree at the limits too.
    EXPECT_EQ(warm->windowTokens(now, w.peer, section, w.window), w.tokens);
  }

  // This user has no rows in a table that exists; the folder further down has no ledger at all.
  // Both give zeros and no error.
  AiUsageStore nobody(*prefs, QStringLiteral("u3"));
  EXPECT_EQ(shown(nobody.rows(filters[3])), QStringList{"total 0/0"});
  EXPECT_EQ(nobody.windowTokens(now, std::nullopt, QStringLiteral("served"), UsageWindow::month), 0);
  QTemporaryDir elsewhere;
  Preferences bare(elsewhere.filePath("preferences.db"));
  EXPECT_EQ(shown(AiUsageStore(bare, QStringLiteral("u1")).rows(filters[0])), QStringList{"total 0/0"});
}

TEST_F(LedgerTest, KeepsAtMostSixThousandRecordsAndFourHundredDays) {
  QList<AiUsageRecord> records;
  const qint64 now = utc("2025-03-03T10:10:00Z").toMSecsSinceEpoch();
  const qint64 hour = 3600 * 1000;
  records.append(AiUsageRecord{"served", "old", "p1", "", now - 401LL * 24 * hour, 1, 1});
  // One record an hour, from 6000 hours ago to one hour ago. That is 250 days, well within the age
  // limit, so the count limit alone can remove any of these.
  for (int i = 0; i < 6000; ++i)
    records.append(AiUsageRecord{"served", QStringLiteral("m%1").arg(i), "p1", "Ann", now - (6000 - i) * hour, 1, 1});
  // Stored as the older text form, which the store takes over when it first reads; making 6001
  // separate records would be slow.
  ASSERT_TRUE(prefs->setString(QStringLiteral("ai_usage:records:v1:u1"), QString::fromUtf8(AiUsageStore::encode(records))));

  auto store = freshStore();
  // Once the 401-day-old record is out, this one makes 6001, so one more has to go: m0, the
  // oldest.
  record(*store, "new", 1, 1);
  const QList<AiUsageRecord> kept = store->all();
  ASSERT_EQ(kept.size(), 6000);
  // The 401-day-old one went to the age limit, the oldest of the rest to the count limit.
  EXPECT_EQ(kept.first().model, "m1");
  EXPECT_EQ(kept.first().peerName, "Ann");
  EXPECT_EQ(kept.last().model, "new");
  // A new store reads the same list, so what was dropped is gone from the disk and not just from
  // memory.
  EXPECT_EQ(freshStore()->all(), kept);
}

TEST_F(LedgerTest, DamagedTextsAreSetAsideAndDamagedCountsHeld) {
  const QString key = QStringLiteral("ai_usage:records:v1:u1");
  // This is valid JSON but an object and not a list, so the whole text counts as damaged.
  ASSERT_TRUE(prefs->setString(key, QStringLiteral("{\"s\":\"served\"}")));
  auto store = freshStore();
  EXPECT_TRUE(store->all().isEmpty());
  // Ten minutes after the text was first read. The copy's name below carries this later time, so
  // the text is set aside by the write that replaces it and not by reading it.
  clock.setNowUtc(utc("2025-03-03T10:20:00Z"));
  record(*store, "m", 1, 2);
  const QString aside = key + QStringLiteral(".bad-") + QString::number(clock.nowMsSinceEpoch());
  EXPECT_EQ(prefs->getString(aside), QStringLiteral("{\"s\":\"served\"}"));
  EXPECT_EQ(store->all().size(), 1);

  // Element by element: a non-object, an unreadable time and wrong types are
  // skipped or read as 0; a count beyond the 64-bit range is held at its end.
  ASSERT_TRUE(prefs->setString(
      key, QStringLiteral(R"([7, {"b": "yesterday"}, {"m": 5, "b": "2025-03-03T12:00:00+02:00", "x": 1e300, "r": -4},)"
                          R"( {"s": "consumed", "b": "2025-03-03T10:00:00.000Z", "x": "12", "r": 1e300}])")));
  auto reread = freshStore();
  const QList<AiUsageRecord> records = reread->all();
  // The bare 7 and the entry with the time "yesterday" are dropped; the other two are kept with
  // their odd fields repaired.
  ASSERT_EQ(records.size(), 2);
  // The entry names no section and is read as served. Its model was the number 5 and becomes text,
  // and 12:00 at two hours ahead is the bucket of 10:00 UTC.
  EXPECT_EQ(records[0].section, "served");
  EXPECT_EQ(records[0].model, "5");
  EXPECT_EQ(records[0].bucketStart(), utc("2025-03-03T10:00:00Z"));
  EXPECT_EQ(records[0].sentTokens, std::numeric_limits<qint64>::max());
  EXPECT_EQ(records[0].receivedTokens, 0);
  EXPECT_EQ(records[1].sentTokens, 0);
  EXPECT_EQ(records[1].receivedTokens, std::numeric_limits<qint64>::max());
  EXPECT_EQ(reread->windowTokens(utc("2025-03-03T11:00:00Z"), std::nullopt, "served", UsageWindow::week),
            std::numeric_limits<qint64>::max());
  record(*reread, "m", 1, 1);
  // Still the one copy from the first part: a list with a few bad elements is not set aside as a
  // whole.
  EXPECT_EQ(prefs->keysWithPrefix(key + QStringLiteral(".bad-")).size(), 1);
}

TEST_F(LedgerTest, AnOlderBuildsTextIsCarriedOverOnceAndNeverAddedTwice) {
  const QString key = QStringLiteral("ai_usage:records:v1:u1");
  const QString text = QString::fromUtf8(
      R"([{"s":"served","m":"llama","p":"p1","n":"Ann","b":"2025-03-03T05:00:00.000Z","x":40,"r":20},)"
      R"({"s":"consumed","m":"m","p":"local","n":"","b":"2025-03-03T10:00:00.000Z","x":6,"r":4}])");
  {
    // Rows of a second user, present throughout, show that taking over the text of u1 leaves
    // others alone.
    AiUsageStore other(*prefs, QStringLiteral("u2"));
    record(other, "theirs", 5, 5);
  }
  const struct {
    const char* name;
    bool rowsBefore;  // the table already holds rows of this user
  } cases[] = {
      {"first start of this build", false},
      // A run stopped between writing the rows and removing the text, or an
      // older build run since: the text is the newer ledger.
      {"text beside rows", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rowsBefore) {
      auto earlier = freshStore();
      // This row has to vanish, because the text replaces the user's rows and is not added to
      // them.
      record(*earlier, "stale", 100, 100);
    }
    ASSERT_TRUE(prefs->setString(key, text));
    auto store = freshStore();
    EXPECT_EQ(store->all(), AiUsageStore::decode(text.toUtf8()));
    EXPECT_EQ(stored(), text);
    // The text must be gone once its rows are in; left behind, it would be taken over again at the
    // next start and undo what was recorded since.
    EXPECT_FALSE(prefs->contains(key));
    // 40 + 20 = 60 for the one served row. Adding the text twice would give 120, and keeping the
    // stale row would give 260.
    EXPECT_EQ(freshStore()->windowTokens(utc("2025-03-03T11:00:00Z"), std::nullopt, "served", UsageWindow::week), 60);
    // The clock stands in the 10:00 bucket and the llama row taken over is from 05:00, so this
    // makes a third row.
    record(*store, "llama", 1, 1, QStringLiteral("served"), QStringLiteral("p1"));
    EXPECT_EQ(freshStore()->all().size(), 3);
    EXPECT_EQ(stored(QStringLiteral("u2")),
              QString::fromUtf8(R"([{"s":"served","m":"theirs","p":"p1","n":"","b":"2025-03-03T10:00:00.000Z","x":5,"r":5}])"));
    // Empties the ledger of u1, so the next case starts with just the rows it makes itself.
    ASSERT_TRUE(runTask(store->clear()));
  }
}

TEST_F(LedgerTest, ADamagedLedgerFileIsSetAsideAndANewOneKept) {
  // Long enough to be read as a file with content, but without the header SQLite expects, so
  // opening it as a database fails.
  const QByteArray garbage(8192, 'x');
  {
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(garbage), garbage.size());
  }
  auto store = freshStore();
  EXPECT_TRUE(store->all().isEmpty());
  record(*store, "m", 1, 2);
  // The clock has not moved since the store was made, so the time in the name is known exactly.
  QFile aside(dbPath() + QStringLiteral(".bad-") + QString::number(clock.nowMsSinceEpoch()));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), garbage);
  // A further store finds the record, so the new file is a working ledger and not just a list in
  // memory.
  EXPECT_EQ(freshStore()->all().size(), 1);
}

}  // namespace
