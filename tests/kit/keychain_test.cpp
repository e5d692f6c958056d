/*
 * Runs KeychainSecureStore against a real keyring and against a session bus that does not work.
 * The first test is skipped unless HALVIX_REAL_KEYRING is set. For the bad bus, the last test
 * starts this same program once per address, and the child runs only the disabled test, where each
 * store call has to throw in time. The child's exit code carries its result back.
 */
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "core/shared/services/storage/secure_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using StoreMap = QMap<QString, QString>;

// Process id and time keep runs apart. Entries left by another run would break the readAll()
// checks, which compare the whole map.
QString uniqueService() {
  return QStringLiteral("halvix-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
}

TEST(KeychainSecureStore, StoresInTheSystemKeyring) {
  if (qEnvironmentVariableIsEmpty("HALVIX_REAL_KEYRING")) GTEST_SKIP() << "needs the test keyring (with_keyring.sh)";
  const QString service = uniqueService();
  KeychainSecureStore store(service);
  const Millis t(10000);

  ASSERT_TRUE(runTask(store.write("token", "abc"), t));
  ASSERT_TRUE(runTask(store.write("refresh", "r1 ü"), t));
  // Two optionals are nested: the outer one is empty when runTask gives up, the inner one when the
  // key is missing.
  EXPECT_EQ(runTask(store.read("token"), t).value(), std::optional<QString>("abc"));
  ASSERT_TRUE(runTask(store.write("token", "def"), t));
  EXPECT_EQ(runTask(store.read("token"), t).value(), std::optional<QString>("def"));
  EXPECT_EQ(runTask(store.containsKey("refresh"), t), std::optional<bool>(true));
  EXPECT_EQ(runTask(store.containsKey("never"), t), std::optional<bool>(false));
  EXPECT_EQ(runTask(store.readAll(), t), std::optional<StoreMap>(StoreMap{{"token", "def"}, {"refresh", "r1 ü"}}));

  // Another instance (a restart) finds the same entries through the stored index.
  {
    KeychainSecureStore restarted(service);
    EXPECT_EQ(runTask(restarted.readAll(), t), std::optional<StoreMap>(StoreMap{{"token", "def"}, {"refresh", "r1 ü"}}));
  }

  ASSERT_TRUE(runTask(store.remove("refresh"), t));
  ASSERT_TRUE(runTask(store.remove("refresh"), t));  // a missing key is removed already
  EXPECT_EQ(runTask(store.containsKey("refresh"), t), std::optional<bool>(false));
  EXPECT_EQ(runTask(store.readAll(), t), std::optional<StoreMap>(StoreMap{{"token", "def"}}));

  // The call outlives the caller's key and value.
  auto pending = store.write(QStringLiteral("short-lived"), QString(64, u'x'));
  ASSERT_TRUE(runTask(std::move(pending), t));
  // QMap sorts its keys, so short-lived comes before token though it was written later.
  EXPECT_EQ(runTask(store.readAll(), t).value().keys(), (QStringList{"short-lived", "token"}));

  ASSERT_TRUE(runTask(store.removeAll(), t));
  EXPECT_EQ(runTask(store.readAll(), t), std::optional<StoreMap>(StoreMap{}));
  EXPECT_EQ(runTask(store.read("token"), t).value(), std::nullopt);
  // A fresh instance has nothing in memory, so this shows that the stored index lists nothing any
  // more.
  KeychainSecureStore restarted(service);
  EXPECT_EQ(runTask(restarted.readAll(), t), std::optional<StoreMap>(StoreMap{}));
}

// --- no Secret Service --------------------------------------------------------

constexpr const char* kNoBusChildEnv = "HALVIX_NO_BUS_CHILD";
// The store's own limit. The child lets runTask wait four times as long, 6 s, so that the store's
// exception ends the call first, and accepts less than 2.5 s by the clock.
constexpr int kNoBusLimitMs = 1500;

// Runs in a child whose session bus address leads nowhere.
TEST(KeychainSecureStore, DISABLED_NoBusChild) {
  if (qEnvironmentVariableIsEmpty(kNoBusChildEnv)) GTEST_SKIP();
  KeychainSecureStore store("halvix-test-nobus", Millis(kNoBusLimitMs));
  // Each lambda is a coroutine whose captures live in the lambda, not in the coroutine's frame, so
  // the vector must outlive the runs. The wrapping also brings calls with different results to one
  // Task<> type.
  const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> ops = {
      {"write", [&]() -> QCoro::Task<> { co_await store.write("k", "v"); }},
      {"read", [&]() -> QCoro::Task<> { co_await store.read("k"); }},
      {"remove", [&]() -> QCoro::Task<> { co_await store.remove("k"); }},
      {"readAll", [&]() -> QCoro::Task<> { co_await store.readAll(); }},
      {"removeAll", [&]() -> QCoro::Task<> { co_await store.removeAll(); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    QElapsedTimer timer;
    timer.start();
    bool threw = false;
    try {
      runTask(op(), Millis(kNoBusLimitMs * 4));
    } catch (const SecureStoreException&) {
      threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_LT(timer.elapsed(), kNoBusLimitMs + 1000);
  }
}

TEST(KeychainSecureStore, FailsWithinTheLimitWhenNoSecretServiceAnswers) {
  QTemporaryDir dir;
  // A bus socket that accepts and then never speaks.
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(dir.filePath("silent-bus")));
  QList<QLocalSocket*> held;
  // The accepted sockets are neither read nor closed before the end, so the client stays connected
  // and gets no answer.
  QObject::connect(&silent, &QLocalServer::newConnection, &silent, [&] {
    while (auto* s = silent.nextPendingConnection()) held << s;
  });
  const std::vector<std::pair<const char*, QString>> buses = {
      {"nothing listens", "unix:path=" + dir.filePath("dead-bus")},
      {"the bus never answers", "unix:path=" + silent.fullServerName()},
  };
  for (const auto& [name, address] : buses) {
    SCOPED_TRACE(name);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    // Without this the child would skip its test and still exit with 0, which would pass here.
    env.insert(kNoBusChildEnv, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=KeychainSecureStore.DISABLED_NoBusChild"});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Keep this loop running: the silent bus accepts here.
    (void)QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000);
    // The wait's own result is dropped, so the state decides. Five calls of at most 6 s each fit
    // well into its 60 s.
    ASSERT_EQ(child.state(), QProcess::NotRunning) << "hung";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
  }
  qDeleteAll(held);
}

}  // namespace
