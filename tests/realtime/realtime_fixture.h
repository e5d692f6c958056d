#pragma once

// Hub tests: the TLS fake backend as the API endpoint with a fake hub on it,
// the fake clock, a signed-in session in an in-memory secure store.

#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_hub.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/storage/secure_store.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

class RealtimeFixture : public ::testing::Test {
protected:
  void SetUp() override {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    ASSERT_TRUE(prefsDir.isValid());
    Preferences::setInstance(std::make_unique<Preferences>(prefsDir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    AuthStorage::resetForTests();
    ApiClient::resetForTests();
    ApiClient::setPorts({});
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    CertPinning::setMode(std::nullopt);
    CertPinning::setMismatchListener({});
    SharedNetwork::manager().clearConnectionCache();
  }

  void TearDown() override {
    CertPinning::setPinTable(std::nullopt);
    CertPinning::setMode(std::nullopt);
    CertPinning::setMismatchListener({});
    ApiClient::resetForTests();
    AuthStorage::resetForTests();
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    settings.reset();
    AppEnv::reset();
  }

  void signIn(const QString& userId = QStringLiteral("u1"), const QString& token = QStringLiteral("access-1"),
              std::optional<QString> expireDate = std::nullopt) {
    AuthSessionSave save;
    save.token = token;
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = userId;
    save.expireDateUtc = expireDate ? *expireDate : clock.nowUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
  }

  // Turns the event loop until `done` or `ms` of real time passed.
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // Lets pending network traffic through without moving the clock.
  static void settle(int ms = 50) { QTest::qWait(ms); }

  ScopedFakeClock clock;
  FakeBackend backend;
  FakeHub hub{backend, QStringLiteral("/TestHub")};
  std::unique_ptr<ScopedBackendSettings> settings;
  QTemporaryDir prefsDir;
};
