// The session store against the system keyring (Secret Service) in a
// throwaway D-Bus session.

#include "core/services/session_lifecycle.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/secure_store.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <qcoro/qcorotask.h>

class KeyringSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (qEnvironmentVariable("HALVIX_REAL_KEYRING") != "1") GTEST_SKIP() << "needs the keyring session";
    // A service name of its own, so parallel runs never share entries.
    SecureStore::setInstance(std::make_unique<KeychainSecureStore>(
        "halvix-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), Millis(5000)));
    AuthStorage::resetForTests();
    SessionLifecycle::resetForTests();
  }
  void TearDown() override {
    try {
      QCoro::waitFor(SecureStore::instance().removeAll());
    } catch (...) {
    }
    SecureStore::setInstance(nullptr);
    AuthStorage::resetForTests();
    SessionLifecycle::resetForTests();
  }
};

TEST_F(KeyringSessionTest, SaveReadAndClearThroughTheKeyring) {
  AuthSessionSave s;
  s.token = "header.eyJzdWIiOiJrLTEifQ.sig";  // {"sub":"k-1"}
  s.refreshToken = "refresh";
  s.role = "Owner";
  ASSERT_TRUE(QCoro::waitFor(AuthStorage::save(s)));

  AuthStorage::resetForTests();  // read back from the keyring, not memory
  const auto read = QCoro::waitFor(AuthStorage::read());
  EXPECT_EQ(read.token, s.token);
  EXPECT_EQ(read.userId, "k-1");
  EXPECT_EQ(read.role, "Owner");
  EXPECT_FALSE(read.provider.has_value());

  const auto wiped = QCoro::waitFor(AuthStorage::clear());
  EXPECT_TRUE(wiped.secureStoreCleared()) << wiped.toString().toStdString();
  AuthStorage::resetForTests();
  EXPECT_EQ(QCoro::waitFor(AuthStorage::read()), AuthSession{});
  EXPECT_FALSE(QCoro::waitFor(SecureStore::instance().read("auth_token")).has_value());
}

TEST_F(KeyringSessionTest, DeviceSecretsSurviveAClear) {
  QCoro::waitFor(AuthStorage::saveDeviceSecret("Someone@Example.com", "ds"));
  QCoro::waitFor(AuthStorage::clear());
  EXPECT_EQ(QCoro::waitFor(AuthStorage::deviceSecretFor("someone@example.com")), "ds");
}
