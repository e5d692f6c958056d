// Secrets of the AI platform clients live only for their call: a refused or
// cut exchange leaves a token, a key or a payment authorisation nowhere (the
// exception, crash reports, breadcrumbs, the diagnostic log, preferences).
// The subscription token belongs to its account, expires on the clock, goes
// with sign-out, and reaches a child process through its environment only.

#include "ai_clients_world.h"

#include "core/observability/crash_reporter.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/ai_platform/user_mcp_servers_api.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/session/account_removal.h"
#include "features/billing/services/billing_service.h"
#include "features/billing/services/subscription_token_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Fixture shared by the tests below. The tests use the fake clock, backend, store and crash sink
// for their calls, and expectNowhere then searches what those calls left behind.
class AiClientSecretsTest : public AiClientsWorld {
protected:
  void SetUp() override {
    AiClientsWorld::SetUp();
    // The diagnostic log keeps its buffer file, which is searched below.
    (void)runTask(DiagnosticLogService::instance().init(), Millis(10000));
  }

  // Every place a secret must not reach, after the event loop settled.
  // `exceptionMessage` is checked only for a secret the call was given.
  void expectNowhere(const QString& secret, const std::optional<QString>& exceptionMessage) {
    // Ten steps of 30 ms move the fake clock 300 ms, and events run after each step. Delayed or
    // queued work gets its turn before the search; without this, a late write of the secret would
    // go unnoticed.
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(30));
      QCoreApplication::processEvents();
    }
    const QByteArray bytes = secret.toUtf8();
    if (exceptionMessage) {
      EXPECT_FALSE(exceptionMessage->contains(secret)) << exceptionMessage->toStdString();
    }
    // The search runs over the event's whole JSON, so a secret in a nested field is found too.
    // This relies on a secret of plain letters, digits and dashes, which JSON writes unescaped.
    for (const CrashEvent& e : crashes->events)
      EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(bytes)) << QJsonDocument(e.toJson()).toJson().toStdString();
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
      EXPECT_FALSE(b.message.contains(secret));
      EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson().contains(bytes));
    }
    // The log's path must be set, but a file that does not open is skipped, as is the preferences
    // file below.
    QFile log(DiagnosticLogService::instance().bufferFilePath());
    EXPECT_FALSE(log.fileName().isEmpty());
    if (log.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(log.readAll().contains(bytes));
    }
    QFile prefs(prefsPath());
    if (prefs.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(prefs.readAll().contains(bytes));
    }
  }
};

TEST_F(AiClientSecretsTest, ASecretLeavesWithItsCallAndNowhereElse) {
  const QString secret = QStringLiteral("sk-9f8e7d6c5b4a");
  // One client call. The call member is a function, not a task, because a coroutine runs once and
  // each case is started again for each outcome.
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::function<QCoro::Task<>()> call;
    // The answer carries the secret (a minted or handed-out token).
    bool inAnswer = false;
  };
  // The draft, the change and the transfer each carry the same secret in a different field, so one
  // search string serves all the calls.
  UserMcpServerDraft draft;
  draft.name = "Docs";
  draft.url = "https://mcp.example";
  draft.authKind = McpAuthKind::bearer;
  draft.secret = secret;
  UserMcpServerChange change;
  change.secret = secret;
  WalletTransfer transfer;
  transfer.currency = "GBP";
  transfer.amountMinor = 100;
  transfer.idempotencyKey = "t-1";
  transfer.recipientUsername = "bob";
  transfer.paymentAuthToken = secret;
  const std::vector<Case> cases{
      {"setHfToken", "PUT", "/AiProvider/hf-token", [secret]() -> QCoro::Task<> { co_await AiProviderApi::setHfToken(secret); }},
      {"getHfToken", "GET", "/AiProvider/hf-token", []() -> QCoro::Task<> { co_await AiProviderApi::getHfToken(); }, true},
      {"getDefaultHfToken", "GET", "/AiProvider/default-hf-token",
       []() -> QCoro::Task<> { co_await AiProviderApi::getDefaultHfToken(); }, true},
      {"mintHubDeviceToken", "POST", "/AiProvider/hosts/hub/device-token",
       []() -> QCoro::Task<> { co_await AiProviderApi::mintHubDeviceToken("hub", "Kitchen"); }, true},
      {"create MCP server", "POST", "/mcp-access/servers",
       [draft]() -> QCoro::Task<> { co_await UserMcpServersApi::create(draft); }},
      {"update MCP server", "PUT", "/mcp-access/servers/m1",
       [change]() -> QCoro::Task<> { co_await UserMcpServersApi::update("m1", change); }},
      {"transfer", "POST", "/wallet/transfer", [transfer]() -> QCoro::Task<> { co_await BillingService::transfer(transfer); }},
      {"requestPaymentAuthorization", "POST", "/payments/authorize",
       []() -> QCoro::Task<> { co_await BillingService::requestPaymentAuthorization(PaymentAuthorizationRequest()); }, true},
      {"createToken", "POST", "/SubscriptionToken/Create",
       []() -> QCoro::Task<> { co_await SubscriptionTokenService::createToken(); }, true},
  };
  // One way for the exchange to end. The reply is built afresh for each case.
  struct Outcome {
    const char* name;
    std::function<FakeReply()> reply;
  };
  // The secret sits under three field names, so one answer can serve calls that read different
  // fields.
  const QJsonObject echoed{{"token", secret}, {"deviceToken", secret}, {"paymentAuthToken", secret}};
  const std::vector<Outcome> outcomes{
      {"server error echoing the secret", [&] { return failure("Rejected " + secret, 500, "rejected"); }},
      {"dropped connection", [] { return dropped(); }},
      {"answer carrying the secret", [&] { return ok(echoed); }},
  };
  for (const Case& c : cases) {
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(std::string(c.name) + ", " + o.name);
      // Events and requests are emptied each round, so the checks below see this round only.
      // Breadcrumbs and the log file are not reset here, so their search also covers earlier
      // rounds.
      crashes->events.clear();
      backend.clearLog();
      backend.on(c.method, c.path, o.reply());
      // Shared with the coroutine, which fills it on failure. It stays empty when the call
      // succeeds, and the search of it then passes.
      auto message = std::make_shared<QString>();
      const auto done = startCall([call = c.call, message]() -> QCoro::Task<> {
        try {
          co_await call();
        } catch (const std::exception& e) {
          *message = QString::fromUtf8(e.what());
          // An ApiException has its own message besides what(), so both texts are joined and
          // searched.
          if (const auto* api = dynamic_cast<const ApiException*>(&e)) *message += api->message();
        }
      });
      ASSERT_TRUE(drive([&] { return *done; }, Millis(50)));
      // If no request went out, finding no secret afterwards would prove nothing, so the test
      // stops here.
      ASSERT_FALSE(backend.requestsTo(c.path).isEmpty());
      if (!c.inAnswer) {
        EXPECT_TRUE(backend.requestsTo(c.path).first().body.contains(secret.toUtf8())) << "it was sent";
      }
      // Calls marked inAnswer were never given the secret, so an error text that repeats the
      // server's words is not held against them. The other places are still searched.
      expectNowhere(secret, c.inAnswer ? std::nullopt : std::optional<QString>(*message));
      // A crash event may have no extra data, but if it has some, the status must be among it.
      for (const CrashEvent& e : crashes->events) {
        SCOPED_TRACE(QJsonDocument(e.toJson()).toJson().toStdString());
        EXPECT_TRUE(e.extra.isEmpty() || e.extra.contains("status"));
      }
    }
  }
}

TEST_F(AiClientSecretsTest, TheSubscriptionTokenBelongsToItsAccountAndItsTime) {
  // Counts the tokens made and ends each token's name, so "st-u2-3" is the third one made, for
  // account u2. A reused token leaves the count unchanged.
  int made = 0;
  backend.on("POST", "/SubscriptionToken/Create", [&](const RecordedRequest& r) {
    ++made;
    // The account comes from the request itself: the text after the first space of the
    // authorization header is looked up in the users map.
    const QString user = users.value(QString::fromLatin1(r.header("authorization")).section(u' ', 1));
    return ok(QJsonObject{{"token", QStringLiteral("st-%1-%2").arg(user).arg(made)},
                          {"userId", user},
                          {"createdDate", clock.nowUtc().toString(Qt::ISODate)},
                          {"expiresAt", clock.nowUtc().addSecs(3600).toString(Qt::ISODate)}});
  });
  EXPECT_FALSE(taskResult(SubscriptionTokenService::hasValidToken()));
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u1-1");
  // Shows the keys are really stored, so that their absence after sign-out means something.
  for (const QString& key : SubscriptionTokenService::storedKeys()) EXPECT_TRUE(store->contents().contains(key)) << key.toStdString();
  EXPECT_TRUE(taskResult(SubscriptionTokenService::hasValidToken()));
  // 3590 of the 3600 seconds have passed. A renewal margin much above ten seconds would fail here.
  clock.advance(Millis(3590 * 1000));
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u1-1") << "still valid: no new token";
  EXPECT_EQ(made, 1);
  // Now 3610 seconds have passed, ten beyond expiry, so the second token is made.
  clock.advance(Millis(20 * 1000));
  EXPECT_FALSE(taskResult(SubscriptionTokenService::hasValidToken()));
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u1-2");

  // Another account never gets this one's token, and needs no clean-up first.
  switchTo("u2");
  EXPECT_FALSE(taskResult(SubscriptionTokenService::hasValidToken()));
  EXPECT_FALSE(taskResult(SubscriptionTokenService::getStoredToken()));
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u2-3");

  // A store that cannot be read holds no token: a new one is made.
  store->failOn(FakeSecureStore::Op::read);
  EXPECT_FALSE(taskResult(SubscriptionTokenService::getStoredToken()));
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u2-4");
  store->clearFaults();
  // Only reading failed, so the fourth token was still stored. Once reads work again it is
  // returned and no fifth is made.
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u2-4");
  // Expiry forces a new token. The server makes the fifth, but storing its expiry time fails.
  clock.advance(Millis(3601 * 1000));
  store->failOn(FakeSecureStore::Op::write, QStringLiteral("subscription_token_expires_at"));
  EXPECT_THROW(taskResult(SubscriptionTokenService::ensureToken()), std::exception) << "a failed write reaches the caller";
  store->clearFaults();
  // The suffix is 6, not 5: the token whose write failed halfway is not taken for a valid one.
  EXPECT_EQ(taskResult(SubscriptionTokenService::ensureToken()), "st-u2-6");

  // Requests sent during sign-out get a plain success, whatever their path.
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) backend.on(method, "/*", ok());
  (void)taskResult(AccountRemoval::signOutLive(), Millis(10000));
  for (const QString& key : SubscriptionTokenService::storedKeys())
    EXPECT_FALSE(store->contents().contains(key)) << "sign-out removes " << key.toStdString();
}

TEST_F(AiClientSecretsTest, AChildSeesTheTokenInItsEnvironmentNotItsArguments) {
  backend.on("POST", "/SubscriptionToken/Create",
             ok(QJsonObject{{"token", "st-child-1"}, {"expiresAt", clock.nowUtc().addSecs(3600).toString(Qt::ISODate)}}));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile script(dir.filePath("runner.sh"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script prints the token variable, then its arguments, then its own command line from /proc
  // with the NUL separators turned into spaces. It needs a system with Linux's /proc.
  script.write("printf 'env=%s\\n' \"$" + QByteArray(SubscriptionTokenService::environmentName) +
               "\"\nprintf 'args=%s\\n' \"$*\"\ntr '\\0' ' ' < /proc/$$/cmdline\n");
  // Closing flushes the text to disk before the shell reads it.
  script.close();

  // No token was requested before this, so childEnvironment has to obtain one from the backend
  // itself.
  const QProcessEnvironment env =
      taskResult(SubscriptionTokenService::childEnvironment(QProcessEnvironment::systemEnvironment()));
  QProcess child;
  child.setProcessEnvironment(env);
  child.start(QStringLiteral("/bin/sh"), {script.fileName(), QStringLiteral("--camera"), QStringLiteral("front")});
  ASSERT_TRUE(child.waitForFinished(10000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  EXPECT_TRUE(out.contains("env=st-child-1")) << out.toStdString();
  EXPECT_TRUE(out.contains("args=--camera front")) << out.toStdString();
  // The one match is the env line. A token passed as an argument would also show in the args line
  // and the command line, making three.
  EXPECT_EQ(out.count("st-child-1"), 1) << "only the environment carries it: " << out.toStdString();
}

}  // namespace
