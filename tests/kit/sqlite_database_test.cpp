#include "support/qt_printers.h"

#include "core/runtime/sqlite_database.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <limits>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

class SqliteFile : public ::testing::Test {
protected:
  // The file does not exist until a test creates it, so the first connection to it makes a new
  // store.
  QString path() const { return dir.filePath("store.db"); }
  QTemporaryDir dir;
};

TEST_F(SqliteFile, ValuesRoundTripThroughIndexAndNameBindings) {
  SqliteDatabase db(path());
  db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, d REAL, s TEXT, b BLOB)");
  // Mixes all the parameter spellings: ?1 takes index 1 and the three names take 2, 3 and 4 in
  // order of appearance.
  SqliteStatement put(db, "INSERT INTO t(i, d, s, b) VALUES(?1, :d, @s, $b)");
  const QByteArray blob("\0\x01\xff", 3);
  // The explicit length of 5 bytes keeps the embedded zero: the text is four characters, h, é, NUL
  // and x, and would end after é if a terminator were looked for.
  put.bind(1, std::numeric_limits<qint64>::min()).bind(":d", 0.1).bind("@s", QString::fromUtf8("h\xc3\xa9\0x", 5)).bind("$b", blob);
  put.run();
  EXPECT_EQ(db.lastInsertRowId(), 1);
  // SQLite refuses new bindings on a statement that has been stepped and not reset.
  put.reset();
  // Two ways of writing NULL, then an empty text and an empty blob, which must stay distinct from
  // NULL when read back.
  put.bindNull(1).bind(":d", QVariant()).bind("@s", QString("")).bind("$b", QByteArray(""));
  put.run();
  EXPECT_EQ(db.changes(), 1);

  SqliteStatement get(db, "SELECT i, d, s, b FROM t ORDER BY id");
  ASSERT_TRUE(get.step());
  EXPECT_EQ(get.columnInt64(0), std::numeric_limits<qint64>::min());
  EXPECT_EQ(get.columnDouble(1), 0.1);
  EXPECT_EQ(get.columnText(2), QString::fromUtf8("h\xc3\xa9\0x", 5));
  EXPECT_EQ(get.columnBlob(3), blob);
  ASSERT_TRUE(get.step());
  EXPECT_TRUE(get.isNull(0));
  EXPECT_TRUE(get.isNull(1));
  EXPECT_FALSE(get.isNull(2));  // empty text is not NULL
  EXPECT_FALSE(get.isNull(3));
  EXPECT_EQ(get.columnBlob(3), QByteArray(""));
  // Needed beside the comparison above, because a null QByteArray compares equal to an empty one.
  EXPECT_FALSE(get.columnBlob(3).isNull());
  EXPECT_FALSE(get.step());
  EXPECT_EQ(get.columnName(2), "s");
}

TEST_F(SqliteFile, OpensInWalAndKeepsUserVersion) {
  {
    SqliteDatabase db(path());
    EXPECT_EQ(db.userVersion(), 0);
    db.setUserVersion(7);
    SqliteStatement mode(db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
    EXPECT_EQ(db.quickCheck(), "ok");
  }
  // The first connection is closed by now, so 7 can only come from the file.
  SqliteDatabase db(path());
  EXPECT_EQ(db.userVersion(), 7);
}

// A store is made without waiting for the disk, and still keeps the
// durability asked for once it is open, new or not.
TEST_F(SqliteFile, ANewStoreKeepsTheChosenSyncModeAndNoTraceOfItsMaking) {
  const auto syncMode = [](SqliteDatabase& db) {
    SqliteStatement mode(db, "PRAGMA synchronous");
    // Without a row the result is -1, which matches neither expected mode.
    return mode.step() ? mode.columnInt64(0) : -1;
  };
  for (const auto& [chosen, expected] : {std::pair{SqliteDatabase::Synchronous::normal, 1}, {SqliteDatabase::Synchronous::full, 2}}) {
    QFile::remove(path());
    SqliteDatabase::Options options;
    options.synchronous = chosen;
    // Pass 0 creates the store and pass 1 opens the existing one; both must report the same mode.
    for (int open = 0; open < 2; ++open) {
      SqliteDatabase db(path(), options);
      EXPECT_EQ(syncMode(db), expected) << "open " << open;
      EXPECT_EQ(db.userVersion(), 0);
      SqliteStatement tables(db, "SELECT count(*) FROM sqlite_schema");
      ASSERT_TRUE(tables.step());
      EXPECT_EQ(tables.columnInt64(0), 0);
    }
  }
}

TEST_F(SqliteFile, TransactionRollsBackUnlessCommitted) {
  SqliteDatabase db(path());
  db.exec("CREATE TABLE t(k TEXT PRIMARY KEY)");
  const auto count = [&] {
    SqliteStatement q(db, "SELECT count(*) FROM t");
    q.step();
    return q.columnInt64(0);
  };
  {
    SqliteTransaction tx(db);
    // The temporary statement is gone at the end of this line, before the transaction ends.
    SqliteStatement(db, "INSERT INTO t VALUES('a')").run();
    EXPECT_TRUE(db.inTransaction());
  }
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(count(), 0);
  try {
    // The exception unwinds this transaction before the handler runs, so the first 'b', which was
    // inserted successfully, is gone too.
    SqliteTransaction tx(db);
    SqliteStatement(db, "INSERT INTO t VALUES('b')").run();
    SqliteStatement(db, "INSERT INTO t VALUES('b')").run();  // duplicate key throws mid-transaction
    tx.commit();
    FAIL() << "duplicate key accepted";
  } catch (const SqliteError& e) {
    // This is the primary result code; the extended one for a primary key would be 1555 (19 + 6 *
    // 256).
    EXPECT_EQ(e.code(), 19);  // SQLITE_CONSTRAINT
    EXPECT_TRUE(e.message().contains("UNIQUE")) << e.what();
  }
  EXPECT_EQ(count(), 0);
  {
    SqliteTransaction tx(db);
    SqliteStatement(db, "INSERT INTO t VALUES('c')").run();
    tx.commit();
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteFile, ErrorsCarrySqliteMessageAndKind) {
  SqliteDatabase db(path());
  try {
    SqliteStatement bad(db, "SELEC 1");
    FAIL();
  } catch (const SqliteError& e) {
    EXPECT_TRUE(e.message().contains("syntax error")) << e.what();
    EXPECT_FALSE(e.isDamagedFile());
  }
  SqliteStatement q(db, "SELECT :a");
  EXPECT_THROW(q.bind(":missing", 1), SqliteError);
  // The statement has a single parameter, so index 2 is out of range.
  EXPECT_THROW(q.bind(2, 1), SqliteError);
  EXPECT_THROW(db.exec("INSERT INTO nowhere VALUES(1)"), SqliteError);
}

TEST_F(SqliteFile, AFileThatIsNotADatabaseIsReportedAsDamaged) {
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The content matters: SQLite accepts an empty file as a new database, but these bytes lack its
  // header.
  f.write(QByteArray(8192, 'x'));
  f.close();
  try {
    SqliteDatabase db(path());
    FAIL() << "opened random bytes";
  } catch (const SqliteError& e) {
    EXPECT_TRUE(e.isDamagedFile()) << e.what();
  }
}

// A small store (the preferences) holds the pages it reads, not a cache set
// aside in advance: opening one and reading a row costs a few pages.
TEST_F(SqliteFile, ASmallStoreHoldsOnlyThePagesItReads) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  { SqliteDatabase first(dir.filePath("first.db")); }  // what SQLite itself keeps once started
  const size_t before = mallinfo2().uordblks;
  SqliteDatabase db(path());
  db.exec("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID");
  db.exec("INSERT INTO prefs VALUES('theme', 'dark')");
  SqliteStatement read(db, "SELECT value FROM prefs WHERE key = 'theme'");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.columnText(0), "dark");
  // Measured while the connection and statement are still open, as closing them would give the
  // memory back. The limit is 49152 bytes.
  EXPECT_LT(mallinfo2().uordblks - before, 48u * 1024);
#else
  GTEST_SKIP() << "counts the C library's heap";
#endif
}

}  // namespace
