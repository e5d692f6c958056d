/*
 * Gives each test a known starting point by swapping process-wide services for fakes or resetting
 * them in SetUp, and undoing that in TearDown. The helpers write and read the session through
 * AuthStorage and build refresh replies, with expiry times taken from the fake clock. Because the
 * state is global, a derived fixture has to run this SetUp before its own work and this TearDown
 * after it.
 */
#pragma once

// A signed-in or signed-out start against the fake backend: fake clock,
// private preferences, in-memory secure store and fresh session state.

#include "nav_test_support.h"

#include "support/fake_backend.h"
#include "support/fake_secure_store.h"

#include "core/config/app_env.h"
#include "core/observability/crash_reporter.h"
#include "core/services/calls/call_manager.h"
#include "core/services/calls/call_push_bridge.h"
#include "core/services/calls/caller_name_cache.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/services/realtime_warmup.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/app_link_service.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

#include "support/memory_crash_transport.h"

#include <QJsonObject>
#include <QTemporaryDir>

using RecordingCrashes = MemoryCrashTransport;

class SessionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    settings = std::make_unique<ScopedBackendSettings>(
        backend, QJsonObject{{"crashReportEndpoint", "https://crash.test.invalid/1"}});
    AppEnv::reset();
    // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs, so
    // it must cope with members that were never set.
    ASSERT_TRUE(prefsDir.isValid());
    Preferences::setInstance(std::make_unique<Preferences>(prefsDir.filePath(QStringLiteral("prefs.json"))));
    store = &FakeSecureStore::install();
    AuthStorage::resetForTests();
    ApiClient::resetForTests();
    ApiClient::isAppInForeground = [] { return true; };
    SharedNetwork::manager().clearConnectionCache();
    AppNavigator::resetSessionRoutingForTests();
    ActiveAccountChange::resetForTests();
    LoggingNavigatorObserver::resetForTests();
    AppLinkService::instance().resetForTests();
    CallManager::instance().resetForTests();
    CallPushBridge::clearActiveInvite();
    LocalAiRunnerService::instance().resetForTests();
    RealtimeWarmup::resetForTests();
    AgentRelayInbox::instance().resetForTests();
    CrashReporter::instance().resetForTests();
    // The in-memory transport goes in after the reset and before start, so the reporter starts
    // with it in place.
    CrashReporter::instance().setTransportForTests(crashes);
    CrashReportOptions crashOptions;
    crashOptions.endpoint = QStringLiteral("https://crash.test.invalid/1");
    CrashReporter::instance().start(crashOptions, {});
  }

  void TearDown() override {
    CrashReporter::instance().resetForTests();
    ApiClient::resetForTests();
    AuthStorage::resetForTests();
    AppNavigator::resetSessionRoutingForTests();
    // The stores are removed only after the services above have been reset.
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    settings.reset();
    AppEnv::reset();
  }

  // Negative values lie in the past: -1 gives a time 3600 s behind the fake clock. The text is
  // fixed when called and does not move when the clock advances later.
  QString hoursFromNow(int hours) const { return clock.nowUtc().addSecs(hours * 3600).toString(Qt::ISODateWithMs); }

  // Runs the save to its end, and a task that gives no value counts as a failure. The assertion
  // leaves only this helper, not the calling test. Without refreshExpire the session is saved with
  // no refresh expiry.
  void signIn(const QString& userId, const QString& token, const QString& refresh, const QString& expireDate,
              std::optional<QString> refreshExpire = std::nullopt) {
    AuthSessionSave save;
    save.token = token;
    save.refreshToken = refresh;
    save.userId = userId;
    save.expireDateUtc = expireDate;
    save.refreshExpireDateUtc = refreshExpire;
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
  }

  // A read that gives no value looks the same as an empty session.
  AuthSession session() { return runTask(AuthStorage::read()).value_or(AuthSession{}); }

  // The reply carries a new access token but no new refresh token. Its expiry counts from the
  // moment this is called, not from when the backend serves it.
  FakeReply refreshAnswer(const QString& token) const {
    return FakeReply::json(
        QJsonObject{{"success", true}, {"data", QJsonObject{{"token", token}, {"expireDate", hoursFromNow(1)}}}});
  }
  // A definite refusal with status 401, unlike the 503 the routing tests use for a failure that
  // may pass.
  static FakeReply refusal() {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Invalid refresh token"}}, 401);
  }

  ScopedFakeClock clock;
  // Declared before settings, which is built from it, so the backend is also destroyed later.
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  QTemporaryDir prefsDir;
  // Not owned here; points at the fake installed by SetUp.
  FakeSecureStore* store = nullptr;
  // Shared with the crash reporter, so a test can still inspect it through this member.
  std::shared_ptr<RecordingCrashes> crashes = std::make_shared<RecordingCrashes>();
};
