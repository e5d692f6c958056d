/*
 * Runs the preferences store against real files: a test writes through one Preferences, opens
 * another on the same path and checks what reached the disk. Around that core it damages the
 * files, plants the older JSON format, makes the database refuse writes or fills the disk, and
 * checks that values survive, that a damaged file is moved aside and that the trouble is reported
 * once. Inner blocks matter, because leaving one closes its store before the next step touches the
 * files. The small-disk test is disabled for ordinary runs and is started by the last test on a
 * private disk.
 */
#include "support/qt_printers.h"

#include "core/runtime/sqlite_database.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"
#include "support/memory_crash_transport.h"
#include "support/private_disk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>


namespace {

// Each test gets a temporary folder of its own, removed with the fixture, so no state passes from
// one test to the next.
class PreferencesFile : public ::testing::Test {
protected:
  // Names the older JSON file, while the store itself lives in preferences.db beside it; the tests
  // below open the same store by either path. The profile folder does not exist at first, and a
  // first write has to succeed all the same.
  QString path() const { return dir.filePath("profile/preferences.json"); }
  QTemporaryDir dir;
};

TEST_F(PreferencesFile, ValuesKeepTheirTypesAcrossARestart) {
  {
    Preferences p(path());
    EXPECT_TRUE(p.setString("s", "hé \"quoted\"\n"));
    EXPECT_TRUE(p.setString("empty", ""));
    EXPECT_TRUE(p.setBool("b", false));
    // This is 2^53 + 1; a trip through a double would bring back 9007199254740992.
    EXPECT_TRUE(p.setInt("big", 9007199254740993LL));  // not exact as a double
    EXPECT_TRUE(p.setInt("neg", -5));
    EXPECT_TRUE(p.setDouble("d", 0.1));
    // A whole double must come back as a double, so the kind has to be stored with the value and
    // not guessed from its digits.
    EXPECT_TRUE(p.setDouble("whole", 30.0));
    EXPECT_TRUE(p.setStringList("list", {"a", "", "ü"}));
    EXPECT_TRUE(p.setStringList("none", {}));
  }
  Preferences p(path());
  EXPECT_EQ(p.getString("s"), "hé \"quoted\"\n");
  // Present but empty is not the same as absent: the getters return optionals, and a lost key
  // would give nullopt here and for the empty list below.
  EXPECT_EQ(p.getString("empty"), "");
  EXPECT_EQ(p.getBool("b"), false);
  EXPECT_EQ(p.getInt("big"), 9007199254740993LL);
  EXPECT_EQ(p.getInt("neg"), -5);
  EXPECT_EQ(p.getDouble("d"), 0.1);
  EXPECT_EQ(p.getDouble("whole"), 30.0);
  EXPECT_EQ(p.getStringList("list"), (QStringList{"a", "", "ü"}));
  EXPECT_EQ(p.getStringList("none"), QStringList{});

  // The wrong type reads as absent rather than as a converted value.
  EXPECT_EQ(p.getBool("s"), std::nullopt);
  EXPECT_EQ(p.getString("b"), std::nullopt);
  EXPECT_EQ(p.getInt("list"), std::nullopt);
  EXPECT_EQ(p.getStringList("s"), std::nullopt);
  EXPECT_EQ(p.getString("missing"), std::nullopt);
}

TEST_F(PreferencesFile, PrefixesRemovalAndChangeSignals) {
  Preferences p(path());
  // "halvix:chatter" shares all of the prefix but its colon, so it shows that the match covers the
  // whole prefix.
  for (const char* k : {"install_guard_v1", "halvix:chat:v2:u1", "halvix:chat:v2:u2", "halvix:chatter"})
    p.setBool(k, true);
  QStringList withPrefix = p.keysWithPrefix("halvix:chat:");
  withPrefix.sort();
  EXPECT_EQ(withPrefix, (QStringList{"halvix:chat:v2:u1", "halvix:chat:v2:u2"}));

  QSignalSpy changed(&p, &Preferences::changed);
  // Three names go in and two signals come out: a key that is not there counts as removed, so the
  // call still succeeds, but nothing is announced for it.
  EXPECT_TRUE(p.removeAll(withPrefix + QStringList{"not-there"}));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(p.remove("not-there"));
  EXPECT_EQ(changed.count(), 2);

  // Opened while `p` is still alive, so the removals must already be on disk when the calls
  // return, not only once the store closes.
  Preferences reread(path());
  QStringList keys = reread.keys();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"halvix:chatter", "install_guard_v1"}));
  EXPECT_TRUE(reread.clear());
  EXPECT_TRUE(Preferences(path()).keys().isEmpty());
}

TEST_F(PreferencesFile, ABackgroundWriteIsReadAtOnceAndLandsInOrder) {
  const QString big(6 * 1024 * 1024, QLatin1Char('a'));
  // The last character takes two bytes in UTF-8, so the text has 6291457 characters but 6291458
  // bytes. A store that mixed up the two lengths would cut it short.
  const QString bigger = big + QStringLiteral("é");
  {
    Preferences p(path());
    QSignalSpy changed(&p, &Preferences::changed);
    QSignalSpy written(&p, &Preferences::writtenInBackground);
    ASSERT_TRUE(p.setStringInBackground("queue", big));
    EXPECT_TRUE(p.writingInBackground("queue"));
    EXPECT_EQ(p.getString("queue"), big);
    // `changed` belongs to the call, not to the landing: readers see the new value at once, while
    // writingInBackground stays true until the write is done.
    EXPECT_EQ(changed.count(), 1);
    // The newer value is read at once and is the one stored.
    ASSERT_TRUE(p.setStringInBackground("queue", bigger, bigger.toUtf8()));
    EXPECT_EQ(p.getString("queue"), bigger);
    // Blocks until the value is on disk, which the second store then proves. The wait after it
    // needs a `writtenInBackground` that arrives through the event loop after the flush; only then
    // is the key no longer marked as being written.
    p.flushWrites();
    EXPECT_EQ(Preferences(path()).getString("queue"), bigger);
    ASSERT_TRUE(written.wait(5000));
    EXPECT_FALSE(p.writingInBackground("queue"));

    // A removal or a plain write after a background one is the last word.
    p.setStringInBackground("gone", big);
    // The big value may still be on its way. If it landed after the removal, the key would come
    // back at the next start.
    EXPECT_TRUE(p.remove("gone"));
    p.setStringInBackground("small", big);
    EXPECT_TRUE(p.setString("small", "x"));
    EXPECT_FALSE(p.writingInBackground("small"));
    p.flushWrites();
    Preferences reread(path());
    EXPECT_FALSE(reread.contains("gone"));
    EXPECT_EQ(reread.getString("small"), "x");

    // What is on its way when the store closes lands before it does.
    p.setStringInBackground("last", big);
  }
  // The block ended without a flush, so closing the store has to wait for the pending write.
  EXPECT_EQ(Preferences(path()).getString("last"), big);
}

TEST_F(PreferencesFile, TheOldFileIsCarriedOverOnceAndStaleTemporariesGo) {
  // QFile does not create folders, and the old file must be in place before the store first opens.
  QDir().mkpath(QFileInfo(path()).absolutePath());
  {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"s":"t","b":true,"i":9007199254740993,"d":0.5,"l":["a","b"],"nested":{"x":1}})");
  }
  // Hides the fixture's QTemporaryDir: from here to the end of the test `dir` is the profile
  // folder.
  const QString dir = QFileInfo(path()).absolutePath();
  // Only a save's temporary goes: the name, a dot and six letters or digits.
  const QStringList kept{QStringLiteral("preferences.json.bad-20200101T000000Z"), QStringLiteral("preferences.json.Ab12C"),
                         QStringLiteral("preferences.json.Ab12Cde"), QStringLiteral("preferences.json.Ab-2Cd"),
                         QStringLiteral("preferences.json.Ab12C\u00e9"), QStringLiteral("preferences.jsonXAb12Cd"),
                         QStringLiteral("other.json.Ab12Cd")};
  // The kept names each miss the pattern in one way, such as five characters, seven, a hyphen, a
  // letter outside ASCII, no dot or another base name. A looser match would delete files that no
  // save left behind, among them a damaged file set aside earlier.
  for (const QString& name : kept + QStringList{QStringLiteral("preferences.json.Ab12Cd")}) {
    QFile f(QDir(dir).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
  }
  {
    Preferences p(path());
    EXPECT_TRUE(p.damageReport().isEmpty());
    EXPECT_EQ(p.getString("s"), "t");
    EXPECT_EQ(p.getBool("b"), true);
    EXPECT_EQ(p.getInt("i"), 9007199254740993LL);
    EXPECT_EQ(p.getDouble("d"), 0.5);
    EXPECT_EQ(p.getStringList("l"), (QStringList{"a", "b"}));
    EXPECT_FALSE(p.contains("nested"));  // not a value a preference can hold
    EXPECT_TRUE(p.setString("s", "newer"));
  }
  // The old file goes once its values are in the database. Left there, it could be carried over
  // again at the next start and put "t" back over "newer".
  EXPECT_FALSE(QFile::exists(path()));
  EXPECT_FALSE(QFile::exists(QDir(dir).filePath("preferences.json.Ab12Cd")));
  for (const QString& name : kept) EXPECT_TRUE(QFile::exists(QDir(dir).filePath(name))) << qPrintable(name);
  Preferences again(path());
  EXPECT_EQ(again.getString("s"), "newer");
  EXPECT_EQ(again.getInt("i"), 9007199254740993LL);
}

TEST_F(PreferencesFile, AStoreThatCannotBeReadIsMovedAsideAndReportedOnce) {
  auto crashes = MemoryCrashTransport::install();
  const QString dbPath = QFileInfo(path()).dir().filePath("preferences.db");
  QByteArray noise(4096, '\0');
  for (auto& c : noise) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  // Well formed and balanced, so nothing but its 2000 levels can make the parser refuse it.
  const QByteArray deep = "{\"a\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}";
  struct Case {
    const char* name;
    bool database;
    QByteArray bytes;  // empty: a sound database damaged in its pages
  };
  // `database` picks which of the two files is planted, and so which one must turn up under a
  // .bad- name. The last case has no bytes of its own and is built in the loop.
  const std::vector<Case> cases{
      {"torn JSON", false, "{\"a\": tru"},
      {"random bytes", false, noise},
      {"a JSON array", false, "[1,2]"},
      {"JSON nested past the parser's limit", false, deep},
      {"a database file of random bytes", true, noise + noise},
      {"a database with damaged pages", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty profile and an empty event list, or the counts of one would
    // run into the next.
    QDir(QFileInfo(path()).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(path()).absolutePath());
    crashes->events.clear();
    const QString target = c.database ? dbPath : path();
    QByteArray bytes = c.bytes;
    if (bytes.isEmpty()) {
      {
        Preferences seed(dbPath);
        // About 150 KB of values, enough to spread the table over many pages. The block closes the
        // store before the file is edited by hand, so that SQLite has moved its log into the main
        // file.
        for (int i = 0; i < 300; ++i) seed.setString(QString("k%1").arg(i), QString(500, QChar(u'a' + i % 26)));
      }
      QFile f(dbPath);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      bytes = f.readAll();
      // The first 4096 bytes stay, and with them SQLite's header, so the file still looks like a
      // database and the damage shows only in later pages. `bytes` is changed as well as the file,
      // because the copy set aside is compared with it below.
      for (qsizetype i = 4096; i < std::min<qsizetype>(bytes.size(), 16384); ++i) bytes[i] = '\xab';
      f.seek(0);
      f.write(bytes);
    } else {
      QFile f(target);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }

    {
      Preferences p(path());
      ASSERT_EQ(p.damageReport().size(), 1) << p.damageReport().join("\n").toStdString();
      // Damage must not leave the app without a store: a new one is open at once and takes writes,
      // while the old bytes stay available beside it.
      EXPECT_TRUE(p.isStoreOpen());
      const QStringList aside = QFileInfo(target).dir().entryList({QFileInfo(target).fileName() + ".bad-*"});
      ASSERT_EQ(aside.size(), 1);
      QFile moved(QFileInfo(target).dir().filePath(aside[0]));
      ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
      EXPECT_EQ(moved.readAll(), bytes) << "the damaged file is kept as it was";
      EXPECT_TRUE(p.setString("after", "v"));
      EXPECT_TRUE(p.setString("after2", "v"));
      EXPECT_EQ(crashes->at("preferences.damaged").size(), 1);
    }
    Preferences reopened(path());
    EXPECT_TRUE(reopened.damageReport().isEmpty());
    EXPECT_EQ(reopened.getString("after"), "v");
    // Lets reports that are still queued arrive, so that a second one would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(crashes->at("preferences.damaged").size(), 1);
  }
}

TEST_F(PreferencesFile, OfflineCopiesOfOlderBuildsMoveToTheirOwnStoreOnce) {
  const QString mine = "halvix:app_cache:u1:resp:u1:https://api.test/devices";
  const QString anon = "halvix:app_cache:anon:resp::https://api.test/plans";
  const QString newer = "halvix:app_cache:u1:resp:u1:https://api.test/me";
  {
    Preferences old(path());
    old.setString("app_locale", "de");
    old.setString("halvix:app_cache:u1:dashboard", "{}");
    // usedAt appears twice, inside data and at the top level. The move must hand the text over
    // exactly as it was stored.
    old.setString(mine, R"({"data":{"usedAt":1},"success":true,"usedAt":1700000000000})");
    old.setString(anon, R"({"success":true})");
    old.setString(newer, R"({"success":false})");
  }
  const QString copiesPath = OfflineCopyStore::pathBeside(QFileInfo(path()).dir().filePath("preferences.db"));
  // The copy store already holds this key, with a read time of 5, before the move takes place. The
  // older text in the preferences must not overwrite it.
  ASSERT_TRUE(OfflineCopyStore(copiesPath).write(newer, R"({"success":true})", 5));

  // The first start does the move; the second must find nothing left to move and change nothing.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Preferences p(path());
    // Only the keys with a resp part move. The dashboard entry shares the app_cache prefix but
    // stays a preference.
    EXPECT_EQ(p.keys(), (QStringList{"app_locale", "halvix:app_cache:u1:dashboard"}));
    OfflineCopyStore copies(copiesPath);
    EXPECT_EQ(copies.keysWithPrefix("halvix:app_cache:"), (QStringList{anon, mine, newer}));
    EXPECT_EQ(copies.read(mine), R"({"data":{"usedAt":1},"success":true,"usedAt":1700000000000})");
    EXPECT_EQ(copies.read(newer), R"({"success":true})");  // the store's own copy is newer
    // Read longest ago goes first: the anonymous copy (never read), then the one read at 5.
    copies.evictDownTo(copies.totalBytes() - 1);
    EXPECT_FALSE(copies.contains(anon));
    EXPECT_TRUE(copies.contains(newer));
    // Puts back what the eviction took, with read time 0 as before, so that the second pass starts
    // from the same three copies. The preferences no longer hold it and could not supply it again.
    ASSERT_TRUE(copies.write(anon, R"({"success":true})", 0));
  }
}

TEST_F(PreferencesFile, ADamagedOfflineCopyStoreStartsAnew) {
  const QString copiesPath = dir.filePath("offline_copies.db");
  {
    QFile f(copiesPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
  }
  OfflineCopyStore copies(copiesPath);
  // A file that is no database reads as having no copies. These are only copies, so the store
  // starts over and must take the next write.
  EXPECT_FALSE(copies.read("halvix:app_cache:u1:resp:u1:https://api.test/a"));
  ASSERT_TRUE(copies.write("halvix:app_cache:u1:resp:u1:https://api.test/a", "{}", 1));
  EXPECT_EQ(OfflineCopyStore(copiesPath).read("halvix:app_cache:u1:resp:u1:https://api.test/a"), "{}");
}

TEST_F(PreferencesFile, AStoreThatRefusesEveryWriteGivesItsValuesToANewOne) {
  auto crashes = MemoryCrashTransport::install();
  const QString dbPath = QFileInfo(path()).dir().filePath("preferences.db");
  QDir().mkpath(QFileInfo(dbPath).absolutePath());
  {
    SqliteDatabase db(dbPath);
    // The row goes in before the triggers, which from then on abort inserts and deletes. The
    // result is a healthy file that reads well and refuses changes, so only a write can reveal the
    // trouble.
    db.exec("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
            "INSERT INTO prefs VALUES('app_locale', 0, 'de');"
            "CREATE TRIGGER no_insert BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'read only'); END;"
            "CREATE TRIGGER no_delete BEFORE DELETE ON prefs BEGIN SELECT RAISE(ABORT, 'read only'); END;");
  }
  {
    Preferences p(path());
    EXPECT_TRUE(p.isStoreSound()) << "it opens and reads";
    EXPECT_EQ(p.getString("app_locale"), "de");
    // The refused write is what makes the store change over: a new file takes the values read so
    // far together with this one, and the caller sees success. From here isStoreSound is false for
    // this instance, though its writes work.
    EXPECT_TRUE(p.setString("theme", "dark")) << "kept by the new store";
    EXPECT_FALSE(p.isStoreSound());
    EXPECT_EQ(p.damageReport().size(), 1);
    EXPECT_TRUE(p.setString("theme", "light"));
    EXPECT_EQ(crashes->at("preferences.damaged").size(), 1);
  }
  EXPECT_EQ(QFileInfo(dbPath).dir().entryList({"preferences.db.bad-*"}).size(), 1);
  // The new file stands on its own: it holds the value carried over from the old one and the last
  // of the two themes.
  Preferences reopened(path());
  EXPECT_TRUE(reopened.isStoreSound());
  EXPECT_EQ(reopened.getString("app_locale"), "de");
  EXPECT_EQ(reopened.getString("theme"), "light");
}

// Runs on a private disk only (below).
TEST(PreferencesDisk, DISABLED_ASmallDisk) {
  const QString disk = PrivateDisk::folder();
  // An ordinary run that includes disabled tests gets here without a private disk and must stop,
  // since the test goes on to fill the disk it is given.
  if (disk.isEmpty()) GTEST_SKIP() << "runs on a private disk only";
  auto crashes = MemoryCrashTransport::install();
  const QString dbPath = QDir(disk).filePath("preferences.db");
  const auto value = [](int i) { return QString::number(i) + QString(300, QChar(u'a' + i % 26)); };
  constexpr int slotCount = 24;
  constexpr int writes = 100 * slotCount;
  {
    // Every write of a long run fits: the log is copied back and cut down.
    Preferences p(dbPath);
    for (int i = 0; i < writes; ++i) ASSERT_TRUE(p.setString(QString("p%1").arg(i % slotCount), value(i))) << "write " << i;
    // 2400 writes go into 24 slots, so the data stays small while the write-ahead log would grow
    // with each of them. Holding it to 256 KiB is what lets a long run fit.
    EXPECT_LE(QFileInfo(dbPath + "-wal").size(), 256 * 1024);
  }
  Preferences p(dbPath);
  // The last 24 writes are numbers 2376 to 2399, and 2376 is a multiple of 24, so slot s ends with
  // value(2376 + s).
  for (int s = 0; s < slotCount; ++s) EXPECT_EQ(p.getString(QString("p%1").arg(s)), value(writes - slotCount + s));

  // A full disk refuses writes; the store stays where it is, the refusal is
  // reported once and the refused changes reach the store once it has room.
  PrivateDisk::fill(disk);
  // False means not on disk, yet the new value is kept in memory and read back below. The caller
  // must not take the refusal as a rollback.
  EXPECT_FALSE(p.setString("p0", "while full"));
  EXPECT_FALSE(p.setString("p1", "while full"));
  EXPECT_EQ(p.getString("p0"), "while full");
  // A full disk is not damage: moving the file aside would need room too and would drop a sound
  // store. Two refusals make one report.
  EXPECT_TRUE(p.damageReport().isEmpty());
  EXPECT_EQ(crashes->at("preferences.no_room").size(), 1);
  ASSERT_TRUE(QFile::remove(QDir(disk).filePath("fill")));
  // The next write that fits also carries the two refused ones, with no retry by the caller; the
  // reopened store shows all three.
  EXPECT_TRUE(p.setString("p2", "after"));
  Preferences reopened(dbPath);
  EXPECT_TRUE(reopened.isStoreSound());
  EXPECT_EQ(reopened.getString("p0"), "while full");
  EXPECT_EQ(reopened.getString("p1"), "while full");
  EXPECT_EQ(reopened.getString("p2"), "after");
  EXPECT_EQ(QDir(disk).entryList({"*.bad-*"}), QStringList{});
}

TEST(PreferencesDisk, ASmallDiskHoldsALongRunAndAFullDiskLosesNothing) {
  if (!PrivateDisk::available()) GTEST_SKIP() << "needs root and private mount namespaces";
  // The test is found by its name as a string, DISABLED_ prefix included, so renaming it above
  // means changing it here as well.
  PrivateDisk::expectPasses("PreferencesDisk.DISABLED_ASmallDisk", 1024);
}

}  // namespace
