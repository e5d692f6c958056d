// Password sign-in against the fake backend: the request, what is stored,
// the device secret, second-factor challenges, answers without tokens, a
// session the keyring refuses while its hubs connect, the failure messages
// and the rate-limit countdown.

#include "auth_test_support.h"

#include "core/app_root/account_session.h"
#include "core/config/app_config.h"
#include "core/runtime/async.h"
#include "core/services/device_identity.h"
#include "core/shared/services/auth/rate_limit_countdown.h"
#include "core/shared/services/auth/session_not_stored_exception.h"
#include "core/shared/services/auth/two_factor_required_exception.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/auth/presentation/controller/login_controller.h"
#include "features/auth/presentation/login_failure_classification.h"
#include "l10n/keys/comm.h"
#include "support/fake_ai_host_hub.h"

#include <QJsonArray>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Drives ApiClient::login against scripted replies and checks the outcome from three sides: the
// requests the backend recorded, the session held afterwards and the auth events logged. The
// fixture turns each login exception it knows into a string, so that tables can compare outcomes
// as plain values. Replies have to be registered before the login that uses them. The plain TESTs
// further down need no backend and feed the challenge parser, the failure wording, the identifier
// rules and the countdown directly.
class LoginTest : public TestWorld {
protected:
  // Signs in and gives the exception's kind, or "" on success.
  QString login(const QString& name, const QString& password) {
    try {
      if (!runTask(ApiClient::login(name, password))) return "unfinished";
      // A null QString compares equal to "", which is what the callers test for.
      return {};
    } catch (const TwoFactorRequiredException&) {
      return "TwoFactorRequiredException";
    } catch (const ApiException& e) {
      return QString("ApiException %1").arg(e.status().value_or(-1));
    } catch (const RateLimitedException&) {
      return "RateLimitedException";
    }
  }
};

TEST_F(LoginTest, SendsTheSignInWithoutBearerAndStoresTheSession) {
  // Without an earlier session the absent Authorization header would prove nothing, as there would
  // be no token to send.
  signIn("old", "access-old", "refresh-old");
  backend.on("POST", "/token/create", tokensFor("u1"));
  // Read after signIn, so the rise checked below belongs to the login alone.
  const quint64 epoch = AuthStorage::epoch();
  ASSERT_EQ(login("ann@example.com", " pw "), "");
  const auto requests = backend.requestsTo("/token/create");
  ASSERT_EQ(requests.size(), 1);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.query.queryItemValue("useCookies"), "false");
  EXPECT_FALSE(r.hasHeader("Authorization")) << "the sign-in never carries the old account's token";
  const QJsonObject body = r.json();
  EXPECT_EQ(body.value("userName"), "ann@example.com");
  EXPECT_EQ(body.value("password"), " pw ");
  EXPECT_EQ(body.value("deviceId"), runTask(DeviceIdentity::id()).value_or(""));
  EXPECT_EQ(body.value("deviceName"), DeviceIdentity::name());
  EXPECT_EQ(body.value("product"), activePaymentReturnScheme());
  // No answer has handed out a secret yet; the key is then left out, not sent empty.
  EXPECT_FALSE(body.contains("deviceSecret"));

  const AuthSession s = session();
  EXPECT_EQ(s.token.value_or(""), "access-u1") << "Pascal-case keys are read too";
  EXPECT_EQ(s.refreshToken.value_or(""), "refresh-u1");
  EXPECT_EQ(s.userId.value_or(""), "u1");
  EXPECT_EQ(s.role.value_or(""), "Member");
  EXPECT_GT(AuthStorage::epoch(), epoch);
  ASSERT_EQ(authEvents("login.success").size(), 1);
  EXPECT_EQ(authEvents("login.success")[0].value("method"), "password");
  EXPECT_EQ(authEvents("session.created").size(), 1);
}

TEST_F(LoginTest, TheDeviceSecretGoesBackOnlyForTheSameName) {
  // The queued reply serves the first login only and carries the secret; the standing one serves
  // the other two without it. Bob's login in between must neither receive Ann's secret nor wipe
  // it.
  backend.enqueue("POST", "/token/create", tokensFor("u1", {{"DeviceSecret", "secret-1"}}));
  backend.on("POST", "/token/create", tokensFor("u1"));
  ASSERT_EQ(login("ann@example.com", "pw"), "");
  ASSERT_EQ(login("bob", "pw"), "");
  ASSERT_EQ(login(LoginController::normalizeIdentifier("  Ann@Example.COM "), "pw"), "");
  const auto requests = backend.requestsTo("/token/create");
  ASSERT_EQ(requests.size(), 3);
  EXPECT_FALSE(requests[1].json().contains("deviceSecret"));
  EXPECT_EQ(requests[2].json().value("deviceSecret"), "secret-1");
}

TEST_F(LoginTest, AnswersWithoutTokensStoreNothing) {
  signIn("keep", "access-keep", "refresh-keep");
  struct Case {
    const char* label;
    QJsonObject data;
    QString outcome;
  };
  const std::vector<Case> cases = {
      {"a challenge", {{"twoFactorRequired", true}, {"challengeId", "c-1"}, {"methods", QJsonArray{"totp", "", "email"}}},
       "TwoFactorRequiredException"},
      {"a challenge flag given as text is not one", {{"twoFactorRequired", "true"}}, "ApiException 200"},
      {"neither token nor challenge", {{"userId", "u9"}}, "ApiException 200"},
      {"no data at all", {}, "ApiException 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QJsonObject envelope{{"success", true}};
    // The last row leaves "data" out of the envelope instead of sending an empty object.
    if (!c.data.isEmpty()) envelope.insert("data", c.data);
    backend.enqueue("POST", "/token/create", FakeReply::json(envelope));
    EXPECT_EQ(login("ann", "pw"), c.outcome);
    EXPECT_EQ(session().token.value_or(""), "access-keep") << "the live session is untouched";
    EXPECT_EQ(session().userId.value_or(""), "keep");
  }
  EXPECT_TRUE(authEvents("login.success").isEmpty());
  // Four rows, less the challenge, make three failures; a new row has to be counted here too.
  EXPECT_EQ(authEvents("login.failure").size(), 3) << "a challenge is not a failure";
}

// A keyring that refuses the session while the account's hubs connect: as
// in the program, an account that hosts AI starts hosting when its session
// begins (the demo's settings switch hosting on for "u1").
class RefusingKeyringLoginTest : public LoginTest {
protected:
  QJsonObject extraSettings() const override { return {{"aiHostDefaultOnFor", "u1"}}; }
};

TEST_F(RefusingKeyringLoginTest, ASignInTheKeyringRefusesEndsTheHubsItsSessionStarted) {
  FakeAiHostHub aiHub(backend);
  // Holding the handshake stops the hub halfway: its socket is open, but it cannot register before
  // the session ends.
  aiHub.hub().holdHandshakes(true);
  // With aiHub as the context object the connection ends with this test, so the lambda cannot run
  // for later sessions.
  QObject::connect(&AccountSession::events(), &AccountSessionEvents::began, &aiHub, [](AccountSession* session) {
    if (session && session->isSignedIn())
      fireAndForget(AiHostService::instance().resumeIfEnabled(), QStringLiteral("test.ai_host"));
  });
  backend.on("POST", "/token/create", tokensFor("u1"));
  FakeSecureStore::Fault refuse;
  // The delay runs on the fake clock and opens a window in which the session has begun but its
  // write has not yet failed.
  refuse.latency = Millis(1000);
  refuse.outcome = FakeSecureStore::Outcome::fail;
  store->inject(FakeSecureStore::Op::write, refuse);

  auto outcome = std::make_shared<QString>();
  // The result pointer is a parameter, not a capture: parameters are copied into the coroutine
  // frame, while a capture would sit in the temporary lambda, gone after this statement with the
  // coroutine still suspended. Shared ownership also covers an ASSERT that leaves the test early.
  [](std::shared_ptr<QString> out) -> QCoro::Task<> {
    try {
      co_await ApiClient::login(QStringLiteral("ann"), QStringLiteral("pw"));
      *out = QStringLiteral("signed in");
    } catch (const SessionNotStoredException&) {
      *out = QStringLiteral("not stored");
    } catch (...) {
      *out = QStringLiteral("other failure");
    }
  }(outcome);
  // This waits in real time while the fake clock stands still, so the refused write cannot finish
  // before the hub has reached its handshake.
  ASSERT_TRUE(QTest::qWaitFor([&] { return aiHub.hub().heldHandshakes() == 1; }, 10000))
      << "the session's hub is waiting for its handshake";

  // Exactly the latency of the fault, which lets the write fail now.
  clock.advance(Millis(1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome->isEmpty(); }, 10000));
  EXPECT_EQ(*outcome, "not stored");
  const AccountSession* now = AccountSession::currentIfAny();
  EXPECT_FALSE(now && now->isSignedIn());

  // The answer comes after the session is gone: its reader drops the hub
  // while the socket is still reading.
  aiHub.hub().releaseHandshakes();
  EXPECT_TRUE(QTest::qWaitFor([&] { return aiHub.hub().openConnections() == 0; }, 10000));
  EXPECT_TRUE(aiHub.registrations().isEmpty());
}

TEST(TwoFactorChallenge, IsReadFromEitherCaseAndNeverPrintsItsId) {
  const auto parsed = TwoFactorRequiredException::tryParse(
      {{"TwoFactorRequired", true}, {"ChallengeId", "secret-c"}, {"Methods", QJsonArray{"totp", QJsonValue(), "sms"}},
       {"PrimaryMethod", "sms"}});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->challengeId(), "secret-c");
  EXPECT_EQ(parsed->methods(), (QStringList{"totp", "sms"}));
  EXPECT_EQ(parsed->primaryMethod(), std::optional<QString>("sms"));
  // The text tells whether an id is set, not the id itself. The null entry between totp and sms
  // has been dropped.
  EXPECT_EQ(parsed->toString(), "TwoFactorRequiredException(challengeId set=true, methods=[totp, sms], primary=sms)");
  EXPECT_FALSE(QString::fromUtf8(parsed->what()).contains("secret-c"));
  // The flag alone makes a challenge; an absent id reads as empty and an absent primary method as
  // nullopt.
  const auto bare = TwoFactorRequiredException::tryParse({{"twoFactorRequired", true}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->challengeId(), "");
  EXPECT_TRUE(bare->methods().isEmpty());
  EXPECT_FALSE(bare->primaryMethod());
  // The flag must be a JSON true; the number 1 does not count.
  EXPECT_FALSE(TwoFactorRequiredException::tryParse({{"twoFactorRequired", 1}}));
}

TEST(LoginFailureMessages, FollowTheStatusAndNeverReportCredentialRefusals) {
  const AppLocalizationsEn en;
  struct Case {
    const char* label;
    std::exception_ptr error;
    QString message;
    // Three states: false forbids a report, while nullopt gives no verdict.
    std::optional<bool> report;
  };
  const auto api = [](std::optional<int> status, const char* message) {
    return std::make_exception_ptr(ApiException(status, QString::fromUtf8(message)));
  };
  // The server's text is shown, trimmed, for 400 and 403, but "Request failed" and an empty text
  // give way to the credentials message. For 418, 429 and 503 the text is ignored. Status 0 stands
  // for offline and no status for a request that was not sent.
  const std::vector<Case> cases = {
      {"offline, says internet", api(0, "No internet connection"), en.text(tx::commAuthNoInternet), std::nullopt},
      {"offline, other text", api(0, "Connection refused"), en.text(tx::commAuthCannotReachServer), std::nullopt},
      {"400 with a text", api(400, "  Account locked "), "Account locked", false},
      {"401 Request failed", api(401, "Request failed"), en.text(tx::commAuthIncorrectCredentials), false},
      {"403 with a text", api(403, "Verify your e-mail first"), "Verify your e-mail first", false},
      {"404 empty", api(404, ""), en.text(tx::commAuthIncorrectCredentials), false},
      {"418", api(418, "teapot"), en.text(tx::commAuthCouldNotSignIn), std::nullopt},
      {"429", api(429, "slow down"), en.text(tx::commAuthTooManyAttemptsMinute), std::nullopt},
      {"503", api(503, "down"), en.text(tx::commAuthServerTrouble), std::nullopt},
      {"nothing sent", api(std::nullopt, "bad url"), en.text(tx::commAuthCouldNotSignIn), std::nullopt},
      {"not an API failure", std::make_exception_ptr(std::runtime_error("x")), en.text(tx::commAuthCouldNotSignIn), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(loginErrorMessage(en, c.error), c.message);
    EXPECT_EQ(loginFailureReportFlag(c.error), c.report);
  }
  // The table looks its messages up by key, so a changed wording would pass there; this line pins
  // the text itself.
  EXPECT_EQ(en.text(tx::commAuthCannotReachServer), "Couldn't reach the server — please check your connection and try again");
}

TEST(LoginIdentifier, IsNormalisedAndValidated) {
  const AppLocalizationsEn en;
  struct Case {
    const char* typed;
    const char* sent;
    std::optional<QString> error;
  };
  // An "@" makes the entry an e-mail address, which is lowercased and needs a dot with something
  // after it in the domain. Without one it is a user name that keeps its case and inner blanks.
  const std::vector<Case> cases = {
      {"  Ann@Example.COM ", "ann@example.com", std::nullopt},
      {"  Ann Smith ", "Ann Smith", std::nullopt},
      {"@", "@", en.text(tx::commAuthEnterValidEmail)},
      {"ann@example", "ann@example", en.text(tx::commAuthEnterValidEmail)},
      {"ann@example.", "ann@example.", en.text(tx::commAuthEnterValidEmail)},
      {"   ", "", en.text(tx::commAuthEnterEmailOrUsername)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Validation works on the normalised text: three blanks become "" and so ask for an entry.
    const QString sent = LoginController::normalizeIdentifier(c.typed);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(LoginController::validateIdentifier(en, sent), c.error);
  }
}

TEST(RateLimitCountdownTest, CountsDownWholeSecondsOnTheClock) {
  ScopedFakeClock clock;
  QObject context;
  QList<int> ticks;
  RateLimitCountdown countdown(&context, [&](int s) { ticks.append(s); });
  countdown.start(3);
  // start reports the full count at once, before the clock moves.
  EXPECT_EQ(ticks, (QList<int>{3}));
  clock.advance(Millis(999));
  EXPECT_EQ(ticks, (QList<int>{3}));
  clock.advance(Millis(1));
  clock.advance(Millis(1000));
  clock.advance(Millis(1000));
  // The count reached 0 one step earlier; five more seconds must add no tick.
  clock.advance(Millis(5000));
  EXPECT_EQ(ticks, (QList<int>{3, 2, 1, 0}));
  EXPECT_FALSE(countdown.isRunning());

  ticks.clear();
  // A negative count is treated as 0: one tick.
  countdown.start(-4);
  EXPECT_EQ(ticks, (QList<int>{0}));
  countdown.start(5);
  clock.advance(Millis(1000));
  countdown.cancel();
  clock.advance(Millis(3000));
  EXPECT_EQ(countdown.remaining(), 4) << "cancel keeps the remaining seconds";
  EXPECT_EQ(ticks, (QList<int>{0, 5, 4}));
}

}  // namespace
