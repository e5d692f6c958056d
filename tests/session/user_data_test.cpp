/*
 * Exercises what the app keeps on the device for a user: the device id, cached JSON, preference
 * keys and secure store entries, and which of them a purge or a cache clear takes away. Most tests
 * write raw keys into Preferences or the fake secure store, run one service call and look at the
 * same keys again, so the key formats are part of what is checked. The signed-in user comes from
 * AuthStorage, so saving or clearing a session there decides which scope the cache calls read and
 * write.
 */
#include "support/test_world.h"

#include "core/services/device_identity.h"
#include "core/services/session/user_data_cleanup.h"
#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/user_scope.h"
#include "support/run_task.h"

#include "platform/platform_name.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

class UserDataTest : public TestWorld {
protected:
  // Writes the session straight into AuthStorage, with no login flow. A failed ASSERT here leaves
  // only this helper, and the calling test goes on.
  void signIn(const QString& userId) {
    AuthSessionSave s;
    s.token = "t";
    s.refreshToken = "r";
    s.userId = userId;
    ASSERT_TRUE(taskResult(AuthStorage::save(s)));
  }
};

TEST_F(UserDataTest, DeviceIdIsAStoredUuidThatSurvivesARestart) {
  const QString first = taskResult(DeviceIdentity::id());
  // The 4 that opens the third group and the 8, 9, a or b that opens the fourth are the version
  // and variant marks of a random UUID.
  static const QRegularExpression uuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(uuidV4.match(first).hasMatch()) << first.toStdString();

  restartApp();  // a new process reading the same file
  EXPECT_EQ(taskResult(DeviceIdentity::id()), first);

  restartApp();
  // An empty stored value counts as no id: the next request makes a new one and writes it back.
  Preferences::instance().setString(DeviceIdentity::prefKey, "");
  const QString replaced = taskResult(DeviceIdentity::id());
  EXPECT_NE(replaced, first);
  EXPECT_TRUE(uuidV4.match(replaced).hasMatch());
  EXPECT_EQ(Preferences::instance().getString(DeviceIdentity::prefKey), replaced);
}

TEST(DeviceIdentityName, LabelFollowsThePlatformAndHost) {
  const QString platform = QString::fromLatin1(PlatformName::display);
  // An empty host name drops only the brackets, while a missing one drops the platform as well.
  EXPECT_EQ(DeviceIdentity::nameForHost(QString("box")), "Halvix on " + platform + " (box)");
  EXPECT_EQ(DeviceIdentity::nameForHost(QString("")), "Halvix on " + platform);
  EXPECT_EQ(DeviceIdentity::nameForHost(std::nullopt), "Halvix app");
  EXPECT_TRUE(DeviceIdentity::name().startsWith("Halvix on " + platform));
}

TEST_F(UserDataTest, PurgeRemovesExactlyTheSignedOutUsersTraces) {
  auto& prefs = Preferences::instance();
  // Cache entries go for every scope listed, u2 and anon included, although only u1 is purged; in
  // the secure store below, u2's entries stay.
  const QStringList removed = {
      "push_notification_token", "halvix:call:pending", "halvix:callHistory:v1", "scheduleClipboard",
      "uploads_labels", "uploads_last", "uploads_draft", "uploads_pending_v1", "last_model_folder",
      "schedule:u1:a", "tempRules:x", "halvix:app_cache:u1:devices", "halvix:app_cache:anon:devices",
      "halvix:app_cache:u2:devices", "halvix:callHistory:v1:u1", "halvix:callerNameCache:v1:u1", "halvix:call:pending:u1",
      "chat_room_title_u1_r9", "uploads_pending_v1:1767139200000"};
  // `schedule` and `scheduleX` are near misses of `schedule:u1:a`: a match on the prefix without
  // its colon would take them too.
  const QStringList kept = {"schedule", "scheduleX", "halvix:missedCallsCleared:v1:u1",
                            "halvix:missedCallsCleared:v1:anon", "install_guard_v1", "app_locale",
                            "halvix_push_device_id"};
  for (const auto& k : removed + kept) prefs.setString(k, "v");
  // Opening a file for writing does not create its folder, so the folder has to exist first.
  QDir().mkpath(QDir(AppPaths::documentsDir()).path());
  const QString snapshot = QDir(AppPaths::documentsDir()).filePath("offline_login.html");
  {
    // The inner scope closes the file, and so flushes it, before the purge has to delete it.
    QFile f(snapshot);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html/>");
  }
  store->seed(lanPskKey("u1"), "k1");
  store->seed(lanPskIdKey("u1"), "id1");
  store->seed(lanPskKey("u2"), "k2");
  store->seed(lanPskIdKey("u2"), "id2");
  // These two names carry no user id and are expected to go along with u1's.
  store->seed("lan_psk", "legacy");
  store->seed("lan_psk_id", "legacy-id");

  const auto result = taskResult(UserDataCleanup::purge("u1"));

  EXPECT_TRUE(result.secureStoreCleared());
  for (const auto& k : removed) EXPECT_FALSE(prefs.contains(k)) << k.toStdString();
  for (const auto& k : kept) EXPECT_TRUE(prefs.contains(k)) << k.toStdString();
  EXPECT_FALSE(QFile::exists(snapshot));
  const auto secure = store->contents();
  EXPECT_FALSE(secure.contains("lan_psk:u1"));
  EXPECT_FALSE(secure.contains("lan_psk_id:u1"));
  EXPECT_FALSE(secure.contains("lan_psk"));
  EXPECT_FALSE(secure.contains("lan_psk_id"));
  // The names are spelled out here while the seeding used `lanPskKey` and `lanPskIdKey`, so a
  // change in the format those build fails on these two lines.
  EXPECT_EQ(secure.value("lan_psk:u2"), "k2");
  EXPECT_EQ(secure.value("lan_psk_id:u2"), "id2");
}

TEST_F(UserDataTest, ScopeIsTheTrimmedUserIdOrAnon) {
  EXPECT_EQ(taskResult(activeUserScope()), "anon");
  signIn("  u-5 ");
  EXPECT_EQ(taskResult(activeUserScope()), "u-5");
  taskResult(AuthStorage::clear());
  // A store that cannot be read gives the same scope as no user, not an exception.
  store->failOn(FakeSecureStore::Op::readAll);
  EXPECT_EQ(taskResult(activeUserScope()), "anon");
}

TEST_F(UserDataTest, CacheEntriesFollowTheSignedInUser) {
  auto& cache = AppDataCache::instance();
  taskResult(cache.writeJson("devices", QJsonObject{{"who", "anon"}}));
  EXPECT_TRUE(Preferences::instance().contains("halvix:app_cache:anon:devices"));

  signIn("u1");
  // The entry just written for anon has the same name, but u1 does not fall back to it.
  EXPECT_EQ(taskResult(cache.readJson("devices")), std::nullopt);
  taskResult(cache.writeJson("devices", QJsonObject{{"who", "u1"}}));
  EXPECT_EQ(taskResult(cache.readJson("devices"))->value("who").toString(), "u1");

  taskResult(AuthStorage::clear());
  // Clearing the session leaves the cache alone, so the anon entry from the start is found again.
  EXPECT_EQ(taskResult(cache.readJson("devices"))->value("who").toString(), "anon");
}

TEST_F(UserDataTest, CacheReadsOnlyObjectsAndFailsTypedOnBrokenJson) {
  auto& prefs = Preferences::instance();
  auto& cache = AppDataCache::instance();
  // Valid JSON that is not an object, an empty string and an absent key all read as a miss; text
  // that does not parse throws instead.
  prefs.setString("halvix:app_cache:anon:list", "[1,2]");
  prefs.setString("halvix:app_cache:anon:empty", "");
  prefs.setString("halvix:app_cache:anon:broken", "{not json");
  EXPECT_EQ(taskResult(cache.readJson("list")), std::nullopt);
  EXPECT_EQ(taskResult(cache.readJson("empty")), std::nullopt);
  EXPECT_EQ(taskResult(cache.readJson("missing")), std::nullopt);
  EXPECT_THROW(runTask(cache.readJson("broken")), AppDataCacheFormatError);
}

TEST_F(UserDataTest, ClearingTheCacheKeepsOtherUsersAndOtherPreferences) {
  auto& prefs = Preferences::instance();
  // `halvix:app_cacheX` differs from the cache prefix only where the colon should be, so it must
  // outlive both clears.
  for (const char* k : {"halvix:app_cache:u1:a", "halvix:app_cache:u1:b", "halvix:app_cache:u2:a",
                        "halvix:app_cache:anon:a", "app_locale", "halvix:app_cacheX"})
    prefs.setString(k, "{}");
  signIn("u1");
  taskResult(AppDataCache::instance().clearCurrentUser());
  EXPECT_FALSE(prefs.contains("halvix:app_cache:u1:a"));
  EXPECT_FALSE(prefs.contains("halvix:app_cache:u1:b"));
  for (const char* k : {"halvix:app_cache:u2:a", "halvix:app_cache:anon:a", "app_locale", "halvix:app_cacheX"})
    EXPECT_TRUE(prefs.contains(k)) << k;

  taskResult(AppDataCache::instance().clearAll());
  EXPECT_TRUE(prefs.keysWithPrefix("halvix:app_cache:").isEmpty());
  EXPECT_TRUE(prefs.contains("app_locale"));
  EXPECT_TRUE(prefs.contains("halvix:app_cacheX"));
}

TEST_F(UserDataTest, PurgeRemovesTheRuleCopiesOfEveryDetectorKind) {
  auto& prefs = Preferences::instance();
  QStringList removed;
  // Near misses again: `Rules:d1` has no controller in front, and `tempRulesX` has no colon. For
  // each controller, the name with `Rules:d1` goes, while the name with `:d1` or with a bare
  // `Rules` stays.
  QStringList kept = {"Rules:d1", "tempRulesX"};
  for (const DetectorTypeMeta& type : kDetectorTypes()) {
    removed << type.controller + "Rules:d1";
    kept << type.controller + ":d1" << type.controller + "Rules";
  }
  // With an empty detector table the removal loop would check nothing and still pass.
  ASSERT_GT(removed.size(), 3);
  for (const auto& k : removed + kept) prefs.setString(k, "v");

  taskResult(UserDataCleanup::purge("u1"));

  for (const auto& k : removed) EXPECT_FALSE(prefs.contains(k)) << k.toStdString();
  for (const auto& k : kept) EXPECT_TRUE(prefs.contains(k)) << k.toStdString();
}
