#pragma once

// A world per test on the test's fresh app root: a fake clock, the TLS fake
// backend as every endpoint, private app folders and preferences, an
// in-memory secure store, crash events kept in memory and nobody signed in.

#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/memory_crash_transport.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QFont>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// What a request ended in.
struct ApiOutcome {
  std::optional<ApiResponse> response;
  // Thrown: the exception's kind and fields.
  QString thrownType;  // "ApiException", "SessionExpiredException", "ApiSupersededException", "RateLimitedException"
  std::optional<int> status;
  QString message;
  std::optional<QString> code;
  int retryAfterSeconds = -1;
  bool finished = false;

  bool threw() const { return !thrownType.isEmpty(); }
};

// Runs `task` to its end, in the background: the event loop keeps turning
// while the test advances the clock.
class PendingCall {
public:
  explicit PendingCall(QCoro::Task<ApiResponse> task) : m_out(std::make_shared<ApiOutcome>()) {
    collect(std::move(task), m_out);
  }
  bool finished() const { return m_out->finished; }
  // Turns the event loop until finished or `timeout` of real time passed.
  const ApiOutcome& wait(Millis timeout = Millis(10000)) {
    if (!m_out->finished) (void)QTest::qWaitFor([this] { return m_out->finished; }, static_cast<int>(timeout.count()));
    return *m_out;
  }
  const ApiOutcome& outcome() const { return *m_out; }

private:
  static QCoro::Task<> collect(QCoro::Task<ApiResponse> task, std::shared_ptr<ApiOutcome> out) {
    try {
      out->response = co_await std::move(task);
    } catch (const ApiSupersededException& e) {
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

class TestWorld : public ::testing::Test {
protected:
  static constexpr const char* crashEndpoint = "https://0123456789abcdef0123456789abcdef@crash.test.invalid/1";

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setUpApp();
  }

  // The services go after the test's own widgets and before the world's
  // fakes (clock, backend, folders), as the program takes the window down
  // before its services.
  ~TestWorld() override { AppRoot::current().close(); }

  // The app started again on the same folders and preferences, with the
  // secure storage's contents unless told otherwise: every service of the
  // root goes, and comes back as at start. `whileDown` runs in between.
  void restartApp(bool keepSecureStore = true, const std::function<void()>& whileDown = {}) {
    const QMap<QString, QString> kept = keepSecureStore ? store->contents() : QMap<QString, QString>{};
    settings.reset();
    AppRoot::current().close();
    if (whileDown) whileDown();
    Clock::setInstance(&clock);
    setUpApp();
    for (auto it = kept.begin(); it != kept.end(); ++it) store->seed(it.key(), it.value());
  }

  // Settings added to the backend's endpoints.
  virtual QJsonObject extraSettings() const { return {}; }
  // Whether start-up selects the local message database's binding.
  virtual bool selectsMessageDatabase() const { return true; }
  // Record the REST client's notices and sign-in routing in `messages` and
  // `signInRoutes` instead of showing and routing them.
  virtual bool capturesClientNotices() const { return false; }

  QString prefsPath() const { return dir.filePath(QStringLiteral("prefs.json")); }
  QString hoursFromNow(int hours) const { return clock.nowUtc().addSecs(hours * 3600).toString(Qt::ISODateWithMs); }
  QString inOneHour() const { return hoursFromNow(1); }
  QString expiredAMinuteAgo() const { return clock.nowUtc().addSecs(-60).toString(Qt::ISODateWithMs); }

  // Stores a session; the access token expires in an hour unless told otherwise.
  void signIn(const QString& userId = QStringLiteral("u1"), const QString& token = QStringLiteral("access-1"),
              const QString& refresh = QStringLiteral("refresh-1"), std::optional<QString> expireDate = std::nullopt,
              std::optional<QString> refreshExpire = std::nullopt) {
    AuthSessionSave save;
    save.token = token;
    save.refreshToken = refresh;
    save.userId = userId;
    save.expireDateUtc = expireDate ? *expireDate : inOneHour();
    save.refreshExpireDateUtc = refreshExpire;
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
  }

  // The same account's session with another access token, as a refresh
  // stores it: the account's session and its services stay.
  void replaceToken(const QString& userId, const QString& token, std::optional<QString> expireDate = std::nullopt) {
    AuthSessionSave save;
    save.token = token;
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = userId;
    save.expireDateUtc = expireDate ? *expireDate : inOneHour();
    ASSERT_TRUE(runTask(AuthStorage::save(save, false)).value_or(false));
  }

  AuthSession session() { return runTask(AuthStorage::read()).value_or(AuthSession{}); }

  // The refresh endpoint's answer handing out `token` (and `refresh` when
  // given) with an expiry an hour ahead.
  FakeReply refreshAnswer(const QString& token, const QString& refresh = {}) const {
    QJsonObject data{{"token", token}, {"expireDate", inOneHour()}};
    if (!refresh.isEmpty()) data.insert("refreshToken", refresh);
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply refusal() {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Invalid refresh token"}}, 401);
  }

  ScopedFakeClock clock;
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  QTemporaryDir dir;
  FakeSecureStore* store = nullptr;
  std::shared_ptr<MemoryCrashTransport> crashes = std::make_shared<MemoryCrashTransport>();
  QStringList messages;
  int signInRoutes = 0;

private:
  // The application-wide look a theme leaves behind (palette, style sheet,
  // font, direction) goes back to how the process started, so each test
  // paints from its own theme, never from the one before.
  static void resetApplicationLook() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    static const QPalette palette = QApplication::palette();
    static const QFont font = QApplication::font();
    static const QString sheet = app->styleSheet();
    static const Qt::LayoutDirection direction = QApplication::layoutDirection();
    if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    QApplication::setLayoutDirection(direction);
  }

  void setUpApp() {
    resetApplicationLook();
    QJsonObject extra = extraSettings();
    extra.insert("crashReportEndpoint", crashEndpoint);
    settings = std::make_unique<ScopedBackendSettings>(backend, extra);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(prefsPath()));
    store = &FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    ApiClient::setForegroundCheck([] { return true; });
    // LAN beacons and signalling stay on the loopback, whatever a test switches on.
    LanPeerEndpoint::set(LanPeerEndpoint{QHostAddress::LocalHost, QHostAddress::LocalHost, 0});
    // The local message database in this test's folders, its binding selected as start-up does.
    if (selectsMessageDatabase()) ChatDbFactory::selectDesktopSqlite();
    if (capturesClientNotices()) {
      ApiClientPorts ports;
      ports.showMessage = [this](const QString& text) { messages.append(text); };
      ports.routeToSignIn = [this] { ++signInRoutes; };
      ApiClient::setPorts(std::move(ports));
    }
    CrashReporter::instance().setTransport(crashes);
    CrashReportOptions crashOptions;
    crashOptions.endpoint = QString::fromLatin1(crashEndpoint);
    CrashReporter::instance().start(crashOptions, {});
  }
};

// A world whose REST client notices are recorded, not shown.
class ApiWorld : public TestWorld {
protected:
  bool capturesClientNotices() const override { return true; }

  ApiOutcome call(const QString& path, ApiRequestOptions options = {}) {
    PendingCall pending(ApiClient::request(path, std::move(options)));
    const ApiOutcome& out = pending.wait();
    EXPECT_TRUE(out.finished) << "request to " << path.toStdString() << " did not finish";
    return out;
  }
};

// A JWT-shaped token (unsigned) carrying `claimsJson` as its payload.
inline QString tokenWithClaims(const QByteArray& claimsJson) {
  return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
         QString::fromLatin1(claimsJson.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".sig");
}

// Turns the event loop and moves the fake clock in small steps until `done`
// or `limitMs` of real time passed. The limit only counts when the wait
// fails, so it is generous: sanitized builds on a busy machine are slow.
inline constexpr int kDriveLimitMs = 15000;
inline bool driveUntil(FakeClock& clock, const std::function<bool()>& done, int limitMs = kDriveLimitMs,
                       Millis step = Millis(5)) {
  return QTest::qWaitFor(
      [&] {
        clock.advance(step);
        QCoreApplication::processEvents();
        return done();
      },
      limitMs);
}
