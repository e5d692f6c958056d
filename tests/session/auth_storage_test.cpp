/*
 * Checks how a login session is saved, read, cleared and guarded, by driving AuthStorage against a
 * fake secure store and then looking at the store's raw entries. Values left out of a save, such
 * as the user id and expiry, are derived from the token's claims, and a read rebuilds the session
 * from the entries. An epoch counter ties saves and clears together: a writer holding an older
 * epoch is refused, so a cleared session cannot come back. Timing tests put a fake clock in place
 * before they start a task, then advance it by hand. The refresh lock is shared state, so each
 * test that begins a refresh also ends it.
 */
#include "core/services/session/session_lifecycle.h"
#include "support/test_world.h"

#include "support/fake_clock.h"

#include <qcoro/qcorotask.h>

using Op = FakeSecureStore::Op;

namespace {
// The default token carries a sub claim but no exp, so a save made from it yields user id "u-1"
// and no expiry. Role, provider and dates stay unset, which the test for deleted optional entries
// relies on.
AuthSessionSave basicSave(const QString& token = tokenWithClaims(R"({"sub":"u-1"})")) {
  AuthSessionSave s;
  s.token = token;
  s.refreshToken = "refresh-1";
  return s;
}

// Matches the "auth_" prefix only. Entries such as "device_secret::bob" or the pending
// registration are not counted, so tests that care about them check them by name.
QStringList authKeysIn(const QMap<QString, QString>& contents) {
  QStringList out;
  for (const auto& k : contents.keys()) {
    if (k.startsWith("auth_")) out << k;
  }
  return out;
}
}  // namespace

class AuthStorageTest : public TestWorld {};

// Claims are tried in order until one holds a non-empty string. With userId 42 and jti "j-1" the
// number is passed over and "j-1" is used; an empty UserId falls through to Jti in the same way.
// An expiry must be whole seconds, as a number or as decimal text: 1738324800 becomes
// 2025-01-31T12:00:00.000Z, while 1738324800.5 gives none.
TEST(AuthStorageClaims, UserIdAndExpiryFromTokenClaims) {
  struct Case {
    const char* name;
    QString token;
    std::optional<QString> userId;
    std::optional<QString> expiry;
  };
  const Case cases[] = {
      {"sub only", tokenWithClaims(R"({"sub":"s-1"})"), "s-1", std::nullopt},
      {"UserId wins over sub", tokenWithClaims(R"({"sub":"s-1","UserId":"U-9"})"), "U-9", std::nullopt},
      {"numeric userId skipped", tokenWithClaims(R"({"userId":42,"jti":"j-1"})"), "j-1", std::nullopt},
      {"empty claim skipped", tokenWithClaims(R"({"UserId":"","Jti":"J-2"})"), "J-2", std::nullopt},
      {"one part", "abc", std::nullopt, std::nullopt},
      {"payload not base64url json", "a.%%%.c", std::nullopt, std::nullopt},
      {"payload a json list", tokenWithClaims(R"(["sub"])"), std::nullopt, std::nullopt},
      {"integer exp", tokenWithClaims(R"({"exp":1738324800})"), std::nullopt, "2025-01-31T12:00:00.000Z"},
      {"exp as decimal text", tokenWithClaims(R"({"exp":"1738324800"})"), std::nullopt, "2025-01-31T12:00:00.000Z"},
      {"exp with a fraction", tokenWithClaims(R"({"exp":1738324800.5})"), std::nullopt, std::nullopt},
      {"exp not a number", tokenWithClaims(R"({"exp":"soon"})"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AuthStorage::userIdFromToken(c.token), c.userId) << c.name;
    EXPECT_EQ(AuthStorage::expiryFromToken(c.token), c.expiry) << c.name;
  }
  // An unset token and a null string both give no user id, so a caller can pass on an optional
  // without checking it first.
  EXPECT_EQ(AuthStorage::userIdFromToken(std::nullopt), std::nullopt);
  EXPECT_EQ(AuthStorage::userIdFromToken(QString()), std::nullopt);
}

TEST_F(AuthStorageTest, SaveWritesEntriesAndReadRebuildsTheSessionFromStorage) {
  // Neither the user id nor the expiry is set on the save itself, so the values expected in the
  // store below can only come from these two claims.
  AuthSessionSave s = basicSave(tokenWithClaims(R"({"sub":"u-1","exp":1738324800})"));
  s.role = "Admin";
  s.provider = "Apple";
  s.providerToken = "apple-token";
  s.refreshExpireDateUtc = "2025-03-01T00:00:00.000Z";
  ASSERT_TRUE(taskResult(AuthStorage::save(s)));

  const auto contents = store->contents();
  EXPECT_EQ(contents.value("auth_user_id"), "u-1");
  EXPECT_EQ(contents.value("auth_expire_date"), "2025-01-31T12:00:00.000Z");
  // The provider is stored in lower case, while the role below keeps its spelling.
  EXPECT_EQ(contents.value("auth_provider"), "apple");
  EXPECT_EQ(contents.value("auth_role"), "Admin");

  AppRoot::current().destroy<AuthStorageState>();  // a new process: nothing in memory
  const auto read = taskResult(AuthStorage::read());
  EXPECT_EQ(read.token, s.token);
  EXPECT_EQ(read.refreshToken, "refresh-1");
  EXPECT_EQ(read.userId, "u-1");
  EXPECT_EQ(read.role, "Admin");
  EXPECT_EQ(read.expireDate, "2025-01-31T12:00:00.000Z");
  EXPECT_EQ(read.refreshTokenExpireDate, "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(read.provider, "apple");
  EXPECT_EQ(read.providerToken, "apple-token");
  // Eight is the number of fields checked above, so a filled session drops none of them from its
  // map.
  EXPECT_EQ(read.toMap().size(), 8);
}

// The second save must replace the whole session, not merge into it. Otherwise the Admin role or
// the 2030 expiry of the first session would carry over to the next one.
TEST_F(AuthStorageTest, ASaveWithoutOptionalValuesDeletesTheirEntries) {
  AuthSessionSave first = basicSave();
  first.role = "Admin";
  first.provider = "google";
  first.expireDateUtc = "2030-01-01T00:00:00.000Z";
  ASSERT_TRUE(taskResult(AuthStorage::save(first)));
  ASSERT_TRUE(taskResult(AuthStorage::save(basicSave())));
  const auto contents = store->contents();
  for (const char* key : {"auth_role", "auth_provider", "auth_provider_token", "auth_expire_date", "auth_refresh_expire_date"})
    EXPECT_FALSE(contents.contains(key)) << key;
}

// A token without readable claims still saves, but the user id entry is then written as an empty
// string instead of being removed, and no session is announced to the lifecycle hooks.
TEST_F(AuthStorageTest, UserIdFromTokenStartsTheLifecycleOnlyWhenKnown) {
  QStringList started;
  SessionLifecycle::registerHooks(
      "probe", [&](const QString& id) -> QCoro::Task<> { started << id; co_return; }, {});

  ASSERT_TRUE(taskResult(AuthStorage::save(basicSave("opaque-token"))));
  // Gives queued work a chance to run before the check. Without it the empty list could only mean
  // that the hook had not run yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(store->contents().value("auth_user_id"), "");
  EXPECT_TRUE(store->contents().contains("auth_user_id"));
  EXPECT_TRUE(started.isEmpty());

  ASSERT_TRUE(taskResult(AuthStorage::save(basicSave(tokenWithClaims(R"({"UserId":"u-7"})")))));
  QCoreApplication::processEvents();
  EXPECT_EQ(started, QStringList{"u-7"});
}

// An empty stored id counts as unknown and is replaced by the token's sub claim in the result. The
// read leaves the store as it was, so the entry is still empty afterwards.
TEST_F(AuthStorageTest, ReadDerivesTheUserIdWithoutWritingItBack) {
  store->seed("auth_token", tokenWithClaims(R"({"sub":"from-token"})"));
  store->seed("auth_user_id", "");
  const auto read = taskResult(AuthStorage::read());
  EXPECT_EQ(read.userId, "from-token");
  EXPECT_EQ(store->contents().value("auth_user_id"), "");
  EXPECT_EQ(taskResult(AuthStorage::getUserId()), "from-token");
}

// A normal save and a clear each raise the epoch by one; a save with false as its second argument
// and a save through saveIfEpoch leave it alone. Here it goes 0, 1, 1, then 3 after two clears.
TEST_F(AuthStorageTest, EpochRules) {
  EXPECT_EQ(AuthStorage::epoch(), 0u);
  taskResult(AuthStorage::save(basicSave()));
  EXPECT_EQ(AuthStorage::epoch(), 1u);
  taskResult(AuthStorage::save(basicSave(), false));
  EXPECT_EQ(AuthStorage::epoch(), 1u);

  const quint64 captured = AuthStorage::epoch();
  const auto first = taskResult(AuthStorage::clear());
  // Clearing an already empty store still raises the epoch and reports success, so a repeated
  // sign-out also shuts out older writers.
  const auto second = taskResult(AuthStorage::clear());
  EXPECT_EQ(AuthStorage::epoch(), 3u);
  EXPECT_TRUE(first.secureStoreCleared());
  EXPECT_TRUE(second.secureStoreCleared());
  EXPECT_EQ(second.toString(), "SecureWipeResult(cleared)");

  // Drops the calls recorded so far, so the zero below speaks for the refused save alone: it holds
  // epoch 1 while the current one is 3, and must stop before its first write.
  store->clearCalls();
  EXPECT_FALSE(taskResult(AuthStorage::saveIfEpoch(captured, basicSave())));
  EXPECT_EQ(store->callCount(Op::write), 0);
  EXPECT_TRUE(taskResult(AuthStorage::saveIfEpoch(AuthStorage::epoch(), basicSave())));
  EXPECT_EQ(AuthStorage::epoch(), 3u);
}

// Device secrets belong to the device and outlive a sign-out; a pending registration belongs to
// the session and goes with it.
TEST_F(AuthStorageTest, ClearWipesTheSessionAndPendingRegistrationButKeepsDeviceSecrets) {
  taskResult(AuthStorage::save(basicSave()));
  taskResult(AuthStorage::saveDeviceSecret("Bob", "s3cret"));
  store->seed("pending_device_registration_v1", "{}");
  const auto result = taskResult(AuthStorage::clear());
  EXPECT_TRUE(result.secureStoreCleared());
  const auto contents = store->contents();
  EXPECT_TRUE(authKeysIn(contents).isEmpty());
  EXPECT_FALSE(contents.contains("pending_device_registration_v1"));
  EXPECT_EQ(contents.value("device_secret::bob"), "s3cret");
  EXPECT_FALSE(taskResult(AuthStorage::read()).token.has_value());
}

TEST_F(AuthStorageTest, AFailedWriteLeavesNoSessionAndIsReported) {
  taskResult(AuthStorage::save(basicSave(tokenWithClaims(R"({"sub":"old"})"))));
  const quint64 before = AuthStorage::epoch();
  // Only the user id entry fails, so other entries of the new session may already be stored. Half
  // a session must not remain, nor a mix of "old" and "new", so the failed save ends with no auth
  // entries at all.
  store->failOn(Op::write, QString("auth_user_id"));

  EXPECT_FALSE(taskResult(AuthStorage::save(basicSave(tokenWithClaims(R"({"sub":"new"})")))));
  EXPECT_TRUE(authKeysIn(store->contents()).isEmpty()) << authKeysIn(store->contents()).join(",").toStdString();
  // One step comes from the save itself. Going beyond that shows that the clean-up after the
  // failure moved the epoch too, which turns away writers that captured the value in between.
  EXPECT_GT(AuthStorage::epoch(), before + 1);
  store->clearFaults();
  const auto read = taskResult(AuthStorage::read());
  EXPECT_FALSE(read.token.has_value());
  EXPECT_FALSE(read.userId.has_value());
  ASSERT_FALSE(crashes->events.isEmpty());
  EXPECT_EQ(crashes->events.last().tags.value("where"), "auth.session_save");
}

// A store error gives a default session, not an exception. The second read finds "t" once the
// fault is gone, which it could not do if the empty result had been kept in memory.
TEST_F(AuthStorageTest, AFailingStoreReadsAsNoSessionAndIsNotCached) {
  store->seed("auth_token", "t");
  store->failOn(Op::readAll);
  EXPECT_EQ(taskResult(AuthStorage::read()), AuthSession{});
  store->clearFaults();
  EXPECT_EQ(taskResult(AuthStorage::read()).token, "t");
}

TEST_F(AuthStorageTest, AStalledKeyringFailsTheReadWithinItsLimit) {
  ScopedFakeClock clock;
  store->seed("auth_token", "t");
  store->stallOn(Op::readAll);
  auto read = start(AuthStorage::read());
  // Advances by exactly the limit of one store call; a read still pending after this would hang
  // for as long as the keyring does.
  clock.advance(AuthStorage::callLimit);
  ASSERT_TRUE(read.done());
  EXPECT_FALSE(read.value().token.has_value());
}

// Each write takes 100 ms, so at 150 ms the save is part of the way through its entries when the
// clear starts. The save must then report false, and whatever it still had in flight must not
// leave an entry behind the clear.
TEST_F(AuthStorageTest, AClearDuringASlowSaveIsNotUndoneByItsLateWrites) {
  ScopedFakeClock clock;
  store->setLatency(Op::write, Millis(100));
  auto save = start(AuthStorage::save(basicSave()));
  clock.advance(Millis(150));  // the save is between writes
  auto clear = start(AuthStorage::clear());
  // Far longer than the remaining writes need, so any late one has landed before the store is
  // checked.
  clock.advance(Millis(5000));
  ASSERT_TRUE(save.done());
  ASSERT_TRUE(clear.done());
  EXPECT_FALSE(save.value());
  EXPECT_TRUE(authKeysIn(store->contents()).isEmpty());
  EXPECT_FALSE(taskResult(AuthStorage::read()).token.has_value());
}

// Two pure rules, checked as tables. A switched session can be entered with a non-empty token that
// is either unexpired or comes with a refresh token. A refresh is beyond recovery when the token
// is missing or empty, or when the refresh expiry is a readable time in the past.
TEST(AuthStorageRules, SwitchedSessionAndRefreshRecoverability) {
  // Fixes the current time at 09:00 UTC, so the three times below lie a minute before it, exactly
  // on it and an hour after it.
  ScopedFakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC));
  const QString minuteAgo = "2026-01-15T08:59:00.000Z";
  const QString now = "2026-01-15T09:00:00.000Z";
  const QString later = "2026-01-15T10:00:00Z";
  struct Enterable {
    std::optional<QString> expire, refresh, token;
    bool expected;
  };
  // An expiry equal to the current time still counts as valid. A missing or unreadable expiry
  // counts as expired, so without a refresh token it shuts the session out.
  const Enterable enterable[] = {
      {later, "r", "", false},       {minuteAgo, "", "t", false}, {minuteAgo, "r", "t", true},
      {"garbage", "", "t", false},   {now, "", "t", true},        {later, std::nullopt, "t", true},
      {std::nullopt, "", "t", false},
  };
  for (const auto& c : enterable)
    EXPECT_EQ(AuthStorage::isSwitchedSessionEnterable(c.expire, c.refresh, c.token), c.expected)
        << c.expire.value_or("-").toStdString();

  struct Unrecoverable {
    std::optional<QString> token, refreshExpiry;
    bool expected;
  };
  // A missing or unreadable refresh expiry counts as recoverable here, the opposite of the table
  // above: only a date known to have passed rules a refresh out.
  const Unrecoverable unrecoverable[] = {
      {"t", std::nullopt, false}, {std::nullopt, later, true}, {"", later, true},
      {"t", "not a date", false}, {"t", minuteAgo, true},      {"t", later, false},
      {"t", "2026-01-15T08:59:00", true},  // no offset counts as UTC
  };
  for (const auto& c : unrecoverable)
    EXPECT_EQ(AuthStorage::isRefreshUnrecoverable(c.token, c.refreshExpiry), c.expected)
        << c.refreshExpiry.value_or("-").toStdString();
}

TEST(AuthStorageRefreshLock, OneOwnerAndWaitersReleasedTogether) {
  // An empty result means that the caller now owns the refresh and must call endRefresh. A value
  // means that another refresh is running, and is the handle to wait on.
  EXPECT_FALSE(AuthStorage::beginRefresh().has_value());
  auto pending = AuthStorage::beginRefresh();
  ASSERT_TRUE(pending.has_value());
  auto again = AuthStorage::beginRefresh();
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(pending->isCompleted());
  AuthStorage::endRefresh();
  EXPECT_TRUE(pending->isCompleted());
  EXPECT_TRUE(again->isCompleted());
  AuthStorage::endRefresh();  // nothing runs: no effect
  EXPECT_FALSE(AuthStorage::isRefreshing());
}

// The limit is 15 seconds: at 14999 ms the wait is still pending, and one millisecond later it
// ends with false.
TEST(AuthStorageRefreshLock, WaitingGivesUpAfterItsLimit) {
  ScopedFakeClock clock;
  ASSERT_FALSE(AuthStorage::beginRefresh().has_value());
  // Can be dereferenced because the call above already took ownership, so this one gets a handle.
  auto pending = *AuthStorage::beginRefresh();
  auto wait = start(AuthStorage::waitForRefresh(pending));
  clock.advance(Millis(14999));
  EXPECT_FALSE(wait.done());
  clock.advance(Millis(1));
  ASSERT_TRUE(wait.done());
  EXPECT_FALSE(wait.value());

  // Giving up does not release the lock or spoil the handle. A second wait on it ends with true as
  // soon as the owner finishes, without the clock moving.
  auto second = start(AuthStorage::waitForRefresh(pending));
  AuthStorage::endRefresh();
  ASSERT_TRUE(second.done());
  EXPECT_TRUE(second.value());
}

TEST_F(AuthStorageTest, DeviceSecretsAreKeyedByTrimmedLowerCaseName) {
  taskResult(AuthStorage::saveDeviceSecret("  Alice@Example.COM ", "ds-1"));
  EXPECT_EQ(taskResult(AuthStorage::deviceSecretFor("alice@example.com")), "ds-1");
  EXPECT_TRUE(store->contents().contains("device_secret::alice@example.com"));
  EXPECT_EQ(taskResult(AuthStorage::deviceSecretFor("   ")), std::nullopt);
  taskResult(AuthStorage::saveDeviceSecret("ALICE@example.com", ""));
  EXPECT_FALSE(store->contents().contains("device_secret::alice@example.com"));
  store->failOn(Op::read);
  EXPECT_EQ(taskResult(AuthStorage::deviceSecretFor("alice@example.com")), std::nullopt);
}
