/*
 * Checks the cache service against a real preferences store, chat database, folders and usage
 * ledger, all inside the test world. Most tests fill one kind of cache, measure it, clear it, then
 * look both at the new size and at what had to survive. Sizes are optional: zero means measured
 * and empty, while no value means the kind could not be measured. The later halves of several
 * tests break something on purpose, such as a delete that aborts or a folder swapped for a link,
 * to see the failure reported.
 */
#include "storage_world.h"

#include "core/config/app_paths.h"
#include "core/services/lan/offline_queue.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/shortcuts/services/shortcut_store.h"

#include <QFile>

namespace {

using Sizes = CacheMaintenanceService::Sizes;

// Both helpers wait for the service's asynchronous answer, so a test can compare the result in one
// line. They deliberately share their names with the service calls they wrap.
class CacheMaintenanceTest : public StorageWorld {
protected:
  CacheMaintenanceService service;

  std::optional<qint64> sizeOf(CacheKind kind) { return await(service.sizeOf(kind)); }
  bool clear(CacheKind kind) { return await(service.clear(kind)); }
};

TEST(CacheSizeText, FollowsTheSizeFormat) {
  // The decimal goes by the value before rounding: 102399 / 1024 is 99.999, still under 100, so it
  // prints as "100.0 KB", while 102400 / 1024 is exactly 100 and prints without one. TB is the
  // last unit, so 2000 TB is not carried further. Negative counts read the same as zero.
  const std::pair<std::optional<qint64>, const char*> cases[] = {
      {std::nullopt, "\u2014"},
      {0, "Empty"},
      {-5, "Empty"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {102399, "100.0 KB"},
      {102400, "100 KB"},
      {1048576, "1.0 MB"},
      {3LL * 1024 * 1024 * 1024 * 1024, "3.0 TB"},
      {2000LL * 1024 * 1024 * 1024 * 1024, "2000 TB"},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(CacheMaintenanceService::humanSize(bytes), QString::fromUtf8(text)) << bytes.value_or(-1);
  // The second argument replaces the word for an empty size, which lets the caller pass a
  // translated one.
  EXPECT_EQ(CacheMaintenanceService::humanSize(0, QStringLiteral("Leer")), "Leer");
}

TEST_F(CacheMaintenanceTest, AppDataOfEveryAccountGoesButQueuedCommandsAndShortcutsStay) {
  Preferences& prefs = Preferences::instance();
  const QString p = QString::fromLatin1(AppDataCache::prefix);
  const QString outbox = p + "u1:" + OfflineQueue::cacheKey;
  const QString shortcuts = p + "u2:" + ShortcutStore::cacheKey("u2");
  const QString shortcutsAside = p + "u2:" + ShortcutStore::cacheKey("u2") + ":unread";
  ASSERT_TRUE(prefs.setString(p + "u1:devices", "abc"));      // 3 bytes
  ASSERT_TRUE(prefs.setString(p + "u2:rooms", "d\u00e9fg"));  // 5 bytes in UTF-8
  ASSERT_TRUE(prefs.setString(outbox, QString(400, 'q')));
  ASSERT_TRUE(prefs.setString(shortcuts, QString(300, 's')));
  ASSERT_TRUE(prefs.setString(shortcutsAside, QString(200, 's')));
  ASSERT_TRUE(prefs.setString("theme", "dark"));
  // Offline copies count towards app data as well, so their bytes are read first and added to the
  // expected sum: 3 + 5 = 8 from the two plain entries. The 400, 300 and 200 byte entries are left
  // out, and "theme" lacks the prefix.
  const qint64 copies = OfflineCopyStore::instance().totalBytes();

  EXPECT_EQ(sizeOf(CacheKind::appData), 8 + copies) << "the queue and the shortcuts are counted out";
  EXPECT_TRUE(clear(CacheKind::appData));
  EXPECT_FALSE(prefs.contains(p + "u1:devices"));
  EXPECT_FALSE(prefs.contains(p + "u2:rooms"));
  EXPECT_EQ(prefs.getString(outbox), QString(400, 'q'));
  EXPECT_EQ(prefs.getString(shortcuts), QString(300, 's'));
  EXPECT_TRUE(prefs.contains(shortcutsAside));
  EXPECT_EQ(prefs.getString("theme"), "dark");
  // Zero although three protected entries are still stored: measuring skips the same entries that
  // clearing spares, so a cleared cache does not look half full. The offline copies have to be
  // gone too.
  EXPECT_EQ(sizeOf(CacheKind::appData), 0);

  // An entry that is not text cannot be measured.
  ASSERT_TRUE(prefs.setInt(p + "u1:count", 5));
  // One unmeasurable entry makes the whole kind unknown; a partial sum would pass for the true
  // size.
  EXPECT_EQ(sizeOf(CacheKind::appData), std::nullopt);
}

TEST_F(CacheMaintenanceTest, TheChatDatabaseIsMeasuredOnDiskAndClearedAroundOutboxAndStars) {
  // The next size is only meaningful while no database file exists, so the test stops here if one
  // does.
  ASSERT_FALSE(QFile::exists(dbPath()));
  EXPECT_EQ(sizeOf(CacheKind::chat), 0) << "no database yet";

  const QVariantMap message{{"id", "m1"}, {"from", "u1"}, {"to", "u2"}, {"body", QString(5000, 'b')}};
  await(ChatLocalDb::saveMessage("u1", message));
  await(ChatLocalDb::starMessage("u1", "m1", "u2", message));
  const QVariantMap payload{{"body", "later"}};
  await(ChatLocalDb::outboxEnqueue("o1", "u1", "u2", "text", payload));
  const std::optional<qint64> filled = sizeOf(CacheKind::chat);
  ASSERT_TRUE(filled);
  // A lower bound, since the measure may count more than the main database file. The 5000
  // character body alone has to push it past 5000 bytes.
  EXPECT_GE(*filled, QFileInfo(dbPath()).size());
  EXPECT_GT(*filled, 5000);

  EXPECT_TRUE(clear(CacheKind::chat));
  // An unknown size falls back to the old one, and a number is not less than itself, so a failed
  // measure fails this check too.
  EXPECT_LT(sizeOf(CacheKind::chat).value_or(*filled), *filled) << "the compaction reaches the disk";
  EXPECT_EQ(count("messages"), 0);
  EXPECT_EQ(count("outbox"), 1);
  EXPECT_EQ(count("starred_messages"), 1);

  // A delete that raises is a kind that did not clear.
  await(ChatLocalDb::saveMessage("u1", message));
  // The message is saved again first because this trigger runs once per deleted row: on the table
  // emptied above it would not fire, and the clear would succeed.
  RawDb(dbPath()).exec("CREATE TRIGGER keep_messages BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'busy'); END");
  EXPECT_FALSE(clear(CacheKind::chat));
  EXPECT_EQ(count("messages"), 1);
}

TEST_F(CacheMaintenanceTest, FoldersAreWalkedAndEmptiedWithoutFollowingLinks) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString target = outside.filePath("keep.bin");
  writeFile(target, 7000);

  struct Case {
    CacheKind kind;
    QString root;
  };
  const Case cases[] = {{CacheKind::temp, AppPaths::cacheDir()},
                        {CacheKind::facePictures, CacheMaintenanceService::facePicturesFolder()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CacheMaintenanceService::kindName(c.kind).toStdString());
    // Starting from an absent folder makes the sum exact: 100 + 250 + 50 = 400. Following the file
    // link would add 7000 to it.
    QDir(c.root).removeRecursively();
    writeFile(QDir(c.root).filePath("a.bin"), 100);
    writeFile(QDir(c.root).filePath("nested/deeper/b.bin"), 250);
    const QString locked = QDir(c.root).filePath("nested/locked.bin");
    writeFile(locked, 50);
    // With no permissions the file cannot be opened, yet its 50 bytes must still be counted and
    // the file removed, so neither step may depend on reading its content.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::link(target, QDir(c.root).filePath("nested/link.bin")));
    ASSERT_TRUE(QFile::link(outside.path(), QDir(c.root).filePath("outside-dir")));

    EXPECT_EQ(sizeOf(c.kind), 400) << "the linked file and folder are not counted";
    EXPECT_TRUE(clear(c.kind));
    EXPECT_TRUE(QFile::exists(target)) << "a link goes, never its target";
    EXPECT_EQ(QFileInfo(target).size(), 7000);
    EXPECT_EQ(sizeOf(c.kind), 0);
  }
  EXPECT_TRUE(QFileInfo(AppPaths::cacheDir()).isDir()) << "the cache folder itself stays";
}

TEST_F(CacheMaintenanceTest, AMissingFacePicturesFolderIsMadeAndAFolderOutsideTheAppIsRefused) {
  const QString pictures = CacheMaintenanceService::facePicturesFolder();
  QDir(pictures).removeRecursively();
  // Measuring is what creates the folder here; the next line finds it without any other call in
  // between.
  EXPECT_EQ(sizeOf(CacheKind::facePictures), 0);
  EXPECT_TRUE(QFileInfo(pictures).isDir());

  // The pictures folder turned into a link to someone else's folder.
  QTemporaryDir users;
  ASSERT_TRUE(users.isValid());
  writeFile(users.filePath("holiday.jpg"), 900);
  // The folder has to go before the link is made, because a link cannot be created over an
  // existing name.
  ASSERT_TRUE(QDir(pictures).removeRecursively());
  ASSERT_TRUE(QFile::link(users.path(), pictures));
  EXPECT_EQ(sizeOf(CacheKind::facePictures), std::nullopt);
  EXPECT_FALSE(clear(CacheKind::facePictures));
  EXPECT_FALSE(FacePicturesSyncService::clearAllPictures());
  EXPECT_TRUE(QFile::exists(users.filePath("holiday.jpg")));

  // Identical arguments are still refused, since the path is now a link. The link's target is
  // refused against it as well, and only the real cache directory passes.
  EXPECT_FALSE(CacheMaintenanceService::isOwnFolder(pictures, pictures));
  EXPECT_FALSE(CacheMaintenanceService::isOwnFolder(users.path(), pictures));
  EXPECT_TRUE(CacheMaintenanceService::isOwnFolder(AppPaths::cacheDir(), AppPaths::cacheDir()));
}

TEST_F(CacheMaintenanceTest, TheUsageLedgerIsEmptiedEvenWhenTheBackendRefuses) {
  backend.on("DELETE", "/AiUsage/aggregate", FakeReply::json(QJsonObject{{"success", false}}, 500));
  await(AiUsageStore::instance().record("consumed", "m", "local", 10, 20));
  const std::optional<qint64> before = sizeOf(CacheKind::aiUsage);
  ASSERT_TRUE(before);
  EXPECT_GT(*before, 0);
  EXPECT_TRUE(clear(CacheKind::aiUsage));
  EXPECT_EQ(sizeOf(CacheKind::aiUsage), 0);
  // One request shows that the clear did ask the backend, and that the 500 reply neither kept the
  // local entries nor caused a second try.
  EXPECT_EQ(backend.requestsTo("/AiUsage/aggregate").size(), 1);
}

TEST_F(CacheMaintenanceTest, AllSixAreMeasuredTogetherAndClearManyNamesWhatFailed) {
  const Sizes sizes = await(service.sizes());
  // Comparing key lists checks that each kind has an entry, measured or not, and that the order
  // matches.
  EXPECT_EQ(sizes.keys(), CacheMaintenanceService::kinds());

  // Saving first creates the table the trigger needs and gives it a row to fire on.
  await(ChatLocalDb::saveMessage("u1", QVariantMap{{"id", "m1"}, {"from", "u1"}, {"to", "u2"}, {"body", "x"}}));
  RawDb(dbPath()).exec("CREATE TRIGGER keep_messages BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'busy'); END");
  writeFile(QDir(AppPaths::cacheDir()).filePath("clip.wav"), 64);
  const QList<CacheKind> failed = await(service.clearMany());
  EXPECT_EQ(failed, QList<CacheKind>{CacheKind::chat});
  // The chat failure must not keep the other kinds from being cleared.
  EXPECT_EQ(sizeOf(CacheKind::temp), 0);
}

}  // namespace
