/*
 * Checks that secrets are really gone after a wipe, and that a start-up wipes only an installation
 * known to be new. The first tests make a fake store fail, ignore or stall calls and compare what
 * secureWipe reports as residual. The others run FreshInstallGuard, which decides from the
 * preferences whether to empty the keyring and then sets a flag there so that later starts leave
 * it alone. Preferences that cannot be read or written are never taken for a first run, because
 * that would delete the user's sessions.
 */
#include "support/test_world.h"

#include "core/runtime/sqlite_database.h"
#include "core/shared/services/auth/fresh_install_guard.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/auth/secure_wipe.h"
#include "support/fake_clock.h"
#include "support/private_disk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using Op = FakeSecureStore::Op;
using Outcome = FakeSecureStore::Outcome;

class SecureWipeTest : public TestWorld {};

// A key counts as cleared if it can be deleted or, failing that, overwritten. When neither works
// it is listed in residual along with an error text.
TEST_F(SecureWipeTest, KeysThatResistDeleteAreOverwrittenOrReported) {
  struct Case {
    const char* name;
    std::function<void(FakeSecureStore&)> faults;
    bool cleared;
    QString errorContains;
  };
  const Case cases[] = {
      {"plain delete", [](FakeSecureStore&) {}, true, {}},
      {"delete fails, overwrite works", [](FakeSecureStore& s) { s.failOn(Op::remove); }, true, {}},
      {"delete fails, overwrite keeps the old value",
       [](FakeSecureStore& s) {
         s.failOn(Op::remove);
         // Unlike failOn, the write raises no error and the old value simply stays. Only looking
         // at the value afterwards can reveal this, which is what the expected message reports.
         s.ignoreOn(Op::write);
       },
       false, "\"k\" still holds a value after delete and overwrite both failed"},
      {"delete fails, overwrite fails", [](FakeSecureStore& s) {
         s.failOn(Op::remove);
         s.failOn(Op::write);
       },
       false, {}},
  };
  for (const auto& c : cases) {
    // A new store for each row, since faults set for one case would otherwise carry over to the
    // next.
    auto& s = FakeSecureStore::install();
    s.seed("k", "secret");
    c.faults(s);
    const auto result = taskResult(secureWipe(s, {"k"}));
    EXPECT_EQ(result.secureStoreCleared(), c.cleared) << c.name;
    if (!c.cleared) {
      EXPECT_EQ(result.residual, QStringList{"k"}) << c.name;
      ASSERT_TRUE(result.error.has_value()) << c.name;
      if (!c.errorContains.isEmpty()) {
        EXPECT_TRUE(result.error->contains(c.errorContains)) << result.error->toStdString();
      }
    }
  }
}

// The limit of 6 seconds covers the whole wipe, not each key. With three keys and a store that
// never answers, the first key uses it up and the wipe still ends at 6000 ms.
TEST_F(SecureWipeTest, AStoreThatNeverAnswersSpendsTheBudgetOnce) {
  ScopedFakeClock clock;
  for (const char* k : {"a", "b", "c"}) store->seed(k, "v");
  store->stallOn(Op::remove);
  store->stallOn(Op::write);
  store->stallOn(Op::read);
  const qint64 began = clock.monotonicMs();
  auto wipe = start(secureWipe(*store, {"a", "b", "c"}));
  clock.advance(Millis(5999));
  EXPECT_FALSE(wipe.done());
  clock.advance(Millis(1));
  ASSERT_TRUE(wipe.done());
  const auto& result = wipe.value();
  EXPECT_EQ(clock.monotonicMs() - began, 6000);
  // Keys "b" and "c" were never tried, yet they are reported as well: residual holds whatever is
  // not known to be cleared.
  EXPECT_EQ(result.residual, (QStringList{"a", "b", "c"}));
  ASSERT_TRUE(result.error.has_value());
  EXPECT_TRUE(result.error->contains("timed out")) << result.error->toStdString();
  // Two deletes and one overwrite for the first key; nothing for the others.
  EXPECT_EQ(store->callCount(Op::remove, QString("a")), 2);
  EXPECT_EQ(store->callCount(Op::write, QString("a")), 1);
  EXPECT_EQ(store->callCount(Op::remove, QString("b")), 0);
  EXPECT_TRUE(result.toString().startsWith("SecureWipeResult(residual: a, b, c; error: "));
}

TEST_F(SecureWipeTest, AStoreThatFailsEveryCallIsReportedWithinTheBudget) {
  ScopedFakeClock clock;
  store->seed("a", "v");
  store->failOn(Op::remove);
  store->failOn(Op::write);
  // "b" was never stored, but with delete and overwrite both failing nothing confirms that, so it
  // is listed next to "a".
  const auto result = taskResult(secureWipe(*store, {"a", "b"}));
  EXPECT_EQ(result.residual, (QStringList{"a", "b"}));
  // The faults are still set here. An empty key list needs no delete or write, so it counts as
  // cleared.
  EXPECT_EQ(taskResult(secureWipe(*store, {})).toString(), "SecureWipeResult(cleared)");
}

TEST_F(SecureWipeTest, ClearReportsResidueWhenTheKeyringStalls) {
  ScopedFakeClock clock;
  taskResult(AuthStorage::save({"t", "r", "u"}));
  store->stallOn(Op::remove);
  store->stallOn(Op::write);
  auto clear = start(AuthStorage::clear());
  clock.advance(Millis(6000));
  ASSERT_TRUE(clear.done());
  // The clear hands on the wipe's result in full: with nothing deleted, each session key is
  // listed, in the order of sessionKeys().
  EXPECT_EQ(clear.value().residual, AuthStorage::sessionKeys());
  EXPECT_TRUE(clear.value().error->contains("timed out"));
}

class FreshInstallTest : public TestWorld {};

// Only readable, empty preferences without the flag mean a first run. A single unrelated key such
// as "app_locale" marks an installation older than the guard, whose keyring must be kept.
TEST_F(FreshInstallTest, OnlyAFreshInstallationIsWiped) {
  struct Case {
    const char* name;
    QStringList otherKeys;
    bool flagSet;
    bool wiped;
    // Has a default, so rows with sound preferences can leave it out. The one row that sets it
    // holds JSON cut off in the middle of a value, which must not pass for an empty file.
    QByteArray damagedFile = {};
  };
  const Case cases[] = {
      {"first run, empty preferences", {}, false, true},
      {"installation older than the guard", {"app_locale"}, false, false},
      {"guard already ran", {}, true, false},
      {"preferences that could not be read", {}, false, false, "{\"install_guard_v1\":tr"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString("prefs-%1.json").arg(c.name));
    if (!c.damagedFile.isEmpty()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.damagedFile);
    }
    // Opened only after the damaged file is in place, so that the new instance meets it.
    Preferences::setInstance(std::make_unique<Preferences>(path));
    for (const auto& k : c.otherKeys) Preferences::instance().setString(k, "en");
    if (c.flagSet) Preferences::instance().setBool("install_guard_v1", true);
    auto& s = FakeSecureStore::install();
    s.seed("auth_token", "old-token");
    s.seed("saved_accounts", "[]");
    // Not a session entry. The wiped case expects an empty store, so the wipe has to go beyond the
    // session keys.
    s.seed("sc_user:u1", "x");
    const quint64 epoch = AuthStorage::epoch();

    ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));

    // The flag is set in all four cases, whether or not anything was wiped, so the decision is
    // made once per installation.
    EXPECT_EQ(Preferences::instance().getBool("install_guard_v1"), true) << c.name;
    EXPECT_EQ(s.contents().isEmpty(), c.wiped) << c.name;
    EXPECT_EQ(SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none, c.wiped)
        << c.name << ": only a wiped installation is known to have no saved account";
    EXPECT_EQ(AuthStorage::epoch() > epoch, c.wiped) << c.name;
    // With the flag present the guard returns without a single store call, so ordinary starts do
    // not depend on the keyring.
    if (c.flagSet) {
      EXPECT_TRUE(s.calls().isEmpty()) << c.name;
    }
  }
}

// Each store operation stalls, yet the guard is done within 12 seconds and still sets the flag.
// Without the flag, each later start would go through the same delay.
TEST_F(FreshInstallTest, ADeadKeyringDelaysStartUpBySecondsNotForever) {
  ScopedFakeClock clock;
  for (auto op : {Op::read, Op::write, Op::remove, Op::readAll, Op::removeAll}) store->stallOn(op);
  auto guard = startVoid(FreshInstallGuard::ensureCleanInstall());
  clock.advance(Millis(12000));
  ASSERT_TRUE(guard.done());
  EXPECT_EQ(Preferences::instance().getBool("install_guard_v1"), true);
}

// The first screen does not wait for the wipe; readers of secure data do,
// and an empty store costs one call.
TEST_F(FreshInstallTest, ReadersWaitForTheWipeAndAnEmptyStoreStopsIt) {
  // Guards the test's own setup: any key already present would make this an older installation,
  // and nothing would be wiped.
  ASSERT_EQ(Preferences::instance().keys(), QStringList{}) << "a first run";
  store->seed("auth_token", "old-token");
  store->setLatency(Op::removeAll, Millis(3000));
  auto guard = startVoid(FreshInstallGuard::ensureCleanInstall());
  EXPECT_FALSE(guard.done());
  EXPECT_FALSE(runTask(AuthStorage::read()).value_or(AuthSession{}).token)
      << "a fresh installation has no session to read, and knows it without the store";
  // A named key stays alive while the read is pending. A temporary would be gone at the end of the
  // statement that starts the task.
  const QString key = QStringLiteral("auth_token");
  auto read = start(SecureStore::instance().read(key));
  QCoreApplication::processEvents();
  EXPECT_FALSE(read.done()) << "a reader of the store waits while the wipe runs";
  clock.advance(Millis(3000));
  // Spins the real event loop for up to 5 seconds until both tasks finish, since moving the fake
  // clock alone may leave queued continuations to run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard.done() && read.done(); }, 5000));
  EXPECT_FALSE(read.value().has_value()) << "the old installation's session is not read";

  // A preferences file that does not exist yet makes this another first run, this time over an
  // empty store.
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("second-install.json")));
  auto& empty = FakeSecureStore::install();
  ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));
  EXPECT_EQ(empty.calls().size(), 1) << "one look at an empty store, then nothing";
}

namespace {

// A preferences store in a folder of its own, made unusable in one of the
// ways a profile's store turns up.
struct FailingStore {
  const char* name;
  // Prepares the given path before Preferences opens it. An ASSERT inside one of these lambdas
  // leaves only the lambda, not the test that calls it.
  std::function<void(const QString& path)> make;
};

// The database object is local and destroyed on return, before the caller edits the file or opens
// it as preferences.
void writeDatabase(const QString& path, const QString& sql) {
  SqliteDatabase db(path);
  db.exec(sql);
}

const FailingStore failingStores[] = {
    {"a folder in place of the file", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
    {"a file format newer than this SQLite",
     [](const QString& path) {
       // The table has the same shape as in the refused-write case below, so the format number
       // patched in next is what makes this store unusable.
       writeDatabase(path, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID");
       QFile f(path);
       ASSERT_TRUE(f.open(QIODevice::ReadWrite));
       // The number is stored big-endian in bytes 44 to 47. Writing 9 to the last one gives format
       // 9, while SQLite defines formats 1 to 4.
       ASSERT_TRUE(f.seek(47));  // the low byte of the schema format number
       ASSERT_EQ(f.write("\x09", 1), 1);
     }},
    {"an empty prefs table of another shape",
     [](const QString& path) { writeDatabase(path, "CREATE TABLE prefs(name TEXT PRIMARY KEY, setting TEXT)"); }},
    {"an empty store that refuses every write",
     [](const QString& path) {
       // The store opens and reads normally, and the triggers abort each insert or update. The
       // trouble therefore shows only when something is written, such as the guard's flag.
       writeDatabase(path,
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
                     "CREATE TRIGGER no_insert BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'read only'); END;"
                     "CREATE TRIGGER no_update BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'read only'); END;");
     }},
};

}  // namespace

// Two starts over each store: neither wipes the keyring, and the second
// finds the flag that the first could keep only in a new store.
TEST_F(FreshInstallTest, AStoreThatCannotBeUsedKeepsTheKeyring) {
  for (const auto& c : failingStores) {
    SCOPED_TRACE(c.name);
    // A folder per case, so the count of files moved aside below covers this store only.
    const QString folder = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("preferences.db");
    c.make(path);
    auto& s = FakeSecureStore::install();
    s.seed("auth_token", "kept-token");
    s.seed("saved_accounts", "[{\"userId\":\"u1\"}]");
    const auto before = s.contents();
    const quint64 epoch = AuthStorage::epoch();
    crashes->events.clear();

    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      // A new instance on the same path stands for a restart: whatever the first round did not put
      // on disk is lost.
      Preferences::setInstance(std::make_unique<Preferences>(path));
      ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));
      QCoreApplication::processEvents();
      EXPECT_EQ(s.contents(), before);
      EXPECT_EQ(AuthStorage::epoch(), epoch);
      EXPECT_EQ(Preferences::instance().getBool("install_guard_v1"), true);
    }
    EXPECT_TRUE(Preferences::instance().isStoreSound()) << "the second start has a store that works";
    // AllEntries is needed because in the first case the store moved aside is a folder. Exactly
    // one match means that the first start moved it and the second found nothing more to move.
    EXPECT_EQ(QDir(folder).entryList({"preferences.db.bad-*"}, QDir::AllEntries | QDir::Hidden).size(), 1);
    EXPECT_EQ(crashes->at("preferences.damaged").size(), 1) << "reported once";
  }
}

// Runs on a private disk only (below).
TEST_F(FreshInstallTest, DISABLED_AHealthyStoreOnAFullDisk) {
  const QString disk = PrivateDisk::folder();
  if (disk.isEmpty()) GTEST_SKIP() << "runs on a private disk only";
  const QString path = QDir(disk).filePath("preferences.db");
  {
    // The inner block ends this instance before the disk is filled, so the store is complete and
    // closed when space runs out.
    Preferences seed(path);
    ASSERT_TRUE(seed.setString("app_locale", "de"));
  }
  store->seed("auth_token", "kept-token");
  store->seed("saved_accounts", "[{\"userId\":\"u1\"}]");
  const auto before = store->contents();
  PrivateDisk::fill(disk);

  Preferences::setInstance(std::make_unique<Preferences>(path));
  // Not sound here means that it cannot be written now. The value can still be read, so the store
  // is neither replaced nor reported as damaged, and the keyring stays.
  EXPECT_FALSE(Preferences::instance().isStoreSound());
  EXPECT_EQ(Preferences::instance().getString("app_locale"), "de") << "read without writing";
  ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));
  EXPECT_EQ(store->contents(), before);
  EXPECT_TRUE(Preferences::instance().damageReport().isEmpty()) << "a full disk is no damage";
  // Lets go of the instance opened on the full disk, so the one made after space is freed judges
  // the store afresh.
  Preferences::setInstance(nullptr);

  ASSERT_TRUE(QFile::remove(QDir(disk).filePath("fill")));
  Preferences::setInstance(std::make_unique<Preferences>(path));
  EXPECT_TRUE(Preferences::instance().isStoreSound());
  EXPECT_EQ(Preferences::instance().getString("app_locale"), "de") << "the store was kept where it was";
  ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));
  EXPECT_EQ(store->contents(), before);
  EXPECT_EQ(Preferences::instance().getBool("install_guard_v1"), true);
  // No copy was moved aside at any point; a healthy store must not be swapped for an empty one
  // over a lack of space.
  EXPECT_EQ(QDir(disk).entryList({"*.bad-*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
}

TEST_F(FreshInstallTest, AHealthyStoreOnAFullDiskKeepsTheKeyring) {
  // Without the rights to mount a private disk the check is skipped, not failed.
  if (!PrivateDisk::available()) GTEST_SKIP() << "needs root and private mount namespaces";
  // GoogleTest leaves out tests with the DISABLED_ prefix unless told otherwise, so the one above
  // runs only through this call. The string must match its suite and test name exactly.
  PrivateDisk::expectPasses("FreshInstallTest.DISABLED_AHealthyStoreOnAFullDisk", 512);
}
