// The session store against the system keyring (Secret Service) in a
// throwaway D-Bus session.

#include "core/runtime/service_owner.h"
#include "core/services/session/session_lifecycle.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace {
// Secret Service calls are bounded at 5 s each; a test makes a few.
constexpr Millis kLimit{20000};
}  // namespace

class KeyringSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (qEnvironmentVariable("HALVIX_REAL_KEYRING") != "1") GTEST_SKIP() << "needs the keyring session";
    // A service name of its own, so parallel runs never share entries.
    SecureStore::setInstance(std::make_unique<KeychainSecureStore>(
        "halvix-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), Millis(5000)));
  }
  void TearDown() override {
    try {
      runTask(SecureStore::instance().removeAll(), kLimit);
    } catch (...) {
      // Entries left behind carry a service name of their own: nothing else sees them.
    }
    SecureStore::setInstance(nullptr);
  }
};

TEST_F(KeyringSessionTest, SaveReadAndClearThroughTheKeyring) {
  AuthSessionSave s;
  s.token = "header.eyJzdWIiOiJrLTEifQ.sig";  // {"sub":"k-1"}
  s.refreshToken = "refresh";
  s.role = "Owner";
  ASSERT_TRUE(runTask(AuthStorage::save(s), kLimit).value_or(false));

  AppRoot::current().destroy<AuthStorageState>();  // read back from the keyring, not memory
  const auto read = runTask(AuthStorage::read(), kLimit).value_or(AuthSession{});
  EXPECT_EQ(read.token, s.token);
  EXPECT_EQ(read.userId, "k-1");
  EXPECT_EQ(read.role, "Owner");
  EXPECT_FALSE(read.provider.has_value());

  const auto wiped = runTask(AuthStorage::clear(), kLimit);
  ASSERT_TRUE(wiped.has_value());
  EXPECT_TRUE(wiped->secureStoreCleared()) << wiped->toString().toStdString();
  AppRoot::current().destroy<AuthStorageState>();
  EXPECT_EQ(runTask(AuthStorage::read(), kLimit), AuthSession{});
  EXPECT_FALSE(runTask(SecureStore::instance().read("auth_token"), kLimit).value_or(std::nullopt).has_value());
}

TEST_F(KeyringSessionTest, DeviceSecretsSurviveAClear) {
  ASSERT_TRUE(runTask(AuthStorage::saveDeviceSecret("Someone@Example.com", "ds"), kLimit));
  ASSERT_TRUE(runTask(AuthStorage::clear(), kLimit).has_value());
  EXPECT_EQ(runTask(AuthStorage::deviceSecretFor("someone@example.com"), kLimit).value_or(std::nullopt), "ds");
}
