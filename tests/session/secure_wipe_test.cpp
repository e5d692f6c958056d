#include "support/test_world.h"

#include "core/shared/services/auth/fresh_install_guard.h"
#include "core/shared/services/auth/secure_wipe.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using Op = FakeSecureStore::Op;
using Outcome = FakeSecureStore::Outcome;

class SecureWipeTest : public TestWorld {};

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
  const auto result = taskResult(secureWipe(*store, {"a", "b"}));
  EXPECT_EQ(result.residual, (QStringList{"a", "b"}));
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
  EXPECT_EQ(clear.value().residual, AuthStorage::sessionKeys());
  EXPECT_TRUE(clear.value().error->contains("timed out"));
}

class FreshInstallTest : public TestWorld {};

TEST_F(FreshInstallTest, OnlyAFreshInstallationIsWiped) {
  struct Case {
    const char* name;
    QStringList otherKeys;
    bool flagSet;
    bool wiped;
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
    Preferences::setInstance(std::make_unique<Preferences>(path));
    for (const auto& k : c.otherKeys) Preferences::instance().setString(k, "en");
    if (c.flagSet) Preferences::instance().setBool("install_guard_v1", true);
    auto& s = FakeSecureStore::install();
    s.seed("auth_token", "old-token");
    s.seed("saved_accounts", "[]");
    s.seed("sc_user:u1", "x");
    const quint64 epoch = AuthStorage::epoch();

    ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));

    EXPECT_EQ(Preferences::instance().getBool("install_guard_v1"), true) << c.name;
    EXPECT_EQ(s.contents().isEmpty(), c.wiped) << c.name;
    EXPECT_EQ(AuthStorage::epoch() > epoch, c.wiped) << c.name;
    if (c.flagSet) {
      EXPECT_TRUE(s.calls().isEmpty()) << c.name;
    }
  }
}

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
  ASSERT_EQ(Preferences::instance().keys(), QStringList{}) << "a first run";
  store->seed("auth_token", "old-token");
  store->setLatency(Op::removeAll, Millis(3000));
  auto guard = startVoid(FreshInstallGuard::ensureCleanInstall());
  EXPECT_FALSE(guard.done());
  auto read = start(AuthStorage::read());
  QCoreApplication::processEvents();
  EXPECT_FALSE(read.done()) << "a reader waits while the wipe runs";
  clock.advance(Millis(3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard.done() && read.done(); }, 5000));
  EXPECT_FALSE(read.value().token.has_value()) << "the old installation's session is not read";

  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("second-install.json")));
  auto& empty = FakeSecureStore::install();
  ASSERT_TRUE(runTask(FreshInstallGuard::ensureCleanInstall()));
  EXPECT_EQ(empty.calls().size(), 1) << "one look at an empty store, then nothing";
}
