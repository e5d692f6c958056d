/*
 * Sends requests through ApiClient and reduces what each ends in, an answer or an exception, to
 * plain fields a test can compare. PendingCall starts the coroutine and shares one ApiOutcome with
 * it, so a test can move the fake clock while the request is open; `call` waits at once and suits
 * requests that end without that. SetUp replaces process-wide state and TearDown takes it away
 * again, so tests built on this cannot run side by side in one process. Each change of the build
 * settings is followed by AppEnv::reset.
 */
#pragma once

// Common set-up of the REST client tests: a fake clock, the TLS fake backend
// as the API endpoint, private preferences, an in-memory secure store, a
// recording crash transport, and the client's ports captured.

#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/observability/crash_reporter.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "support/memory_crash_transport.h"

#include <memory>
#include <optional>
#include <variant>

using RecordingCrashTransport = MemoryCrashTransport;

// What a request ended in.
struct ApiOutcome {
  std::optional<ApiResponse> response;
  // Thrown: the exception's kind and fields.
  QString thrownType;  // "ApiException", "SessionExpiredException", "ApiSupersededException", "RateLimitedException"
  // Empty after a success or a rate limit, and also when the exception itself carried no status.
  std::optional<int> status;
  QString message;
  std::optional<QString> code;
  // Stays -1 unless a RateLimitedException was caught.
  int retryAfterSeconds = -1;
  bool finished = false;

  bool threw() const { return !thrownType.isEmpty(); }
};

// Runs `task` to its end, in the background: the event loop keeps turning
// while the test advances the clock.
class PendingCall {
public:
  // The outcome is held by both this object and the coroutine, so a request that ends after the
  // PendingCall is gone still writes to live memory.
  explicit PendingCall(QCoro::Task<ApiResponse> task) : m_out(std::make_shared<ApiOutcome>()) {
    collect(std::move(task), m_out);
  }
  bool finished() const { return m_out->finished; }
  // Turns the event loop until finished or `timeout` of real time passed.
  const ApiOutcome& wait(Millis timeout = Millis(10000)) {
    // The limit is real time and the fake clock does not move here. On expiry the outcome comes
    // back with `finished` still false, which the caller has to check.
    if (!m_out->finished) (void)QTest::qWaitFor([this] { return m_out->finished; }, static_cast<int>(timeout.count()));
    return *m_out;
  }
  const ApiOutcome& outcome() const { return *m_out; }

private:
  // Takes both arguments by value: the coroutine outlives this call, and references could dangle
  // after its first suspension.
  static QCoro::Task<> collect(QCoro::Task<ApiResponse> task, std::shared_ptr<ApiOutcome> out) {
    try {
      out->response = co_await std::move(task);
    } catch (const ApiSupersededException& e) {
      // The two subclasses must be caught before ApiException, or they would be recorded under the
      // base name.
      fill(*out, "ApiSupersededException", e);
    } catch (const SessionExpiredException& e) {
      fill(*out, "SessionExpiredException", e);
    } catch (const ApiException& e) {
      fill(*out, "ApiException", e);
    } catch (const RateLimitedException& e) {
      out->thrownType = QStringLiteral("RateLimitedException");
      out->message = e.message();
      out->retryAfterSeconds = e.retryAfterSeconds();
    } catch (const std::exception& e) {
      // Other exceptions are recorded by their text, so that the outcome still finishes instead of
      // running into the wait limit.
      out->thrownType = QString::fromUtf8(e.what());
    }
    out->finished = true;
  }
  static void fill(ApiOutcome& out, const char* type, const ApiException& e) {
    out.thrownType = QString::fromLatin1(type);
    out.status = e.status();
    out.message = e.message();
    out.code = e.code();
  }
  std::shared_ptr<ApiOutcome> m_out;
};

class ApiFixture : public ::testing::Test {
protected:
  void SetUp() override {
    QJsonObject extra = extraSettings();
    // Inserted after the subclass's settings, so it wins over an endpoint given there. Names under
    // .invalid are reserved and do not resolve.
    extra.insert("crashReportEndpoint", "https://crash.test.invalid/1");
    settings = std::make_unique<ScopedBackendSettings>(backend, extra);
    AppEnv::reset();
    // A fatal failure in SetUp makes the test framework skip the test body.
    ASSERT_TRUE(prefsDir.isValid());
    Preferences::setInstance(std::make_unique<Preferences>(prefsDir.filePath(QStringLiteral("prefs.json"))));
    store = &FakeSecureStore::install();
    AuthStorage::resetForTests();
    ApiClient::resetForTests();
    ApiClientPorts ports;
    // Both ports capture the fixture, so they must not be called once it is destroyed.
    ports.showMessage = [this](const QString& text) { messages.append(text); };
    ports.routeToSignIn = [this] { ++signInRoutes; };
    ApiClient::setPorts(std::move(ports));
    ApiClient::isAppInForeground = [] { return true; };
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    CertPinning::setMode(std::nullopt);
    CertPinning::setMismatchListener({});
    // Every test makes its own TLS connections (and so its own pin checks).
    SharedNetwork::manager().clearConnectionCache();
    CrashReporter::instance().resetForTests();
    CrashReporter::instance().setTransportForTests(crashes);
    CrashReportOptions crashOptions;
    crashOptions.endpoint = QStringLiteral("https://crash.test.invalid/1");
    CrashReporter::instance().start(crashOptions, {});
  }

  void TearDown() override {
    // The client is reset first, while the stores and settings are still in place.
    ApiClient::resetForTests();
    CertPinning::setPinTable(std::nullopt);
    CertPinning::setMode(std::nullopt);
    CertPinning::setMismatchListener({});
    CrashReporter::instance().resetForTests();
    AuthStorage::resetForTests();
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    settings.reset();
    AppEnv::reset();
  }

  virtual QJsonObject extraSettings() const { return {}; }

  // Counted from the fake clock, so advancing it by 3600 seconds brings a session to its expiry.
  QString inOneHour() const { return clock.nowUtc().addSecs(3600).toString(Qt::ISODateWithMs); }
  QString expiredAMinuteAgo() const { return clock.nowUtc().addSecs(-60).toString(Qt::ISODateWithMs); }

  // Writes the session straight to storage, without a request. Pass expiredAMinuteAgo() as
  // `expireDate` to start with an expired token.
  void signIn(const QString& token = QStringLiteral("access-1"), const QString& refresh = QStringLiteral("refresh-1"),
              const QString& userId = QStringLiteral("u1"), std::optional<QString> expireDate = std::nullopt) {
    AuthSessionSave save;
    save.token = token;
    save.refreshToken = refresh;
    save.userId = userId;
    save.expireDateUtc = expireDate ? *expireDate : inOneHour();
    ASSERT_TRUE(runTask(AuthStorage::save(save), Millis(5000)).value_or(false));
  }

  // Yields an empty session when the read gives nothing, so check its fields rather than its
  // presence.
  AuthSession session() { return runTask(AuthStorage::read()).value_or(AuthSession{}); }

  // The refresh endpoint hands out `token` with an expiry an hour ahead.
  FakeReply refreshAnswer(const QString& token, const QString& refresh = {}) const {
    QJsonObject data{{"token", token}, {"expireDate", inOneHour()}};
    // With an empty `refresh` the key is left out altogether, not sent as an empty text.
    if (!refresh.isEmpty()) data.insert("refreshToken", refresh);
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }

  ApiOutcome call(const QString& path, ApiRequestOptions options = {}) {
    PendingCall pending(ApiClient::request(path, std::move(options)));
    // Nothing advances the clock here, so a reply that never comes would use up the real-time
    // limit and fail the check below; such tests use PendingCall directly.
    const ApiOutcome& out = pending.wait();
    EXPECT_TRUE(out.finished) << "request to " << path.toStdString() << " did not finish";
    return out;
  }

  ScopedFakeClock clock;
  // Declared before `settings`, which is built from it, so that it is also destroyed after it.
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  QTemporaryDir prefsDir;
  FakeSecureStore* store = nullptr;
  std::shared_ptr<RecordingCrashTransport> crashes = std::make_shared<RecordingCrashTransport>();
  QStringList messages;
  int signInRoutes = 0;
};

// Lets test assertions print a QString as readable text.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
