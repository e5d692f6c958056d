// The browser's return at the end of a browser sign-in: the state check
// against the stored PKCE pair, the code exchange against the fake backend
// and its outcomes, and the single entry into the dashboard.

#include "links_test_support.h"

#include "features/calls/services/call_manager.h"
#include "core/shared/services/auth/sign_in_completion.h"
#include "features/auth/services/oauth_pkce.h"

#include <QUrlQuery>

#include <vector>

namespace {

// The fixture works with the fake backend, test clock, store and navigator it inherits. A test
// starts a pair, puts that pair's state into a return link, hands the link to the service, and
// then reads routes, messages, requests and session to see what came of it.
class BrowserSignInTest : public LinkWorld {
protected:
  void SetUp() override {
    LinkWorld::SetUp();
    attachNavigator();
  }
  void TearDown() override {
    LinkWorld::TearDown();
  }
  // If the start fails, this yields a default-constructed challenge rather than stopping, so the
  // failure shows up later, in the test's own expectations.
  OAuthChallenge begin() { return runTask(OAuthPkce::begin()).value_or(OAuthChallenge{}); }
  OAuthChallenge beginGithub() { return runTask(OAuthPkce::beginGithub()).value_or(OAuthChallenge{}); }
  void returnWith(const QString& query) {
    runTask(service().handleUri(QUrl("halvix://auth?" + query)), Millis(0));
    // Fifty steps of 5 ms move the test clock by 250 ms. The event loop runs after each step, so
    // work queued by one step gets its turn before the clock moves on.
    for (int i = 0; i < 50; ++i) {
      clock.advance(Millis(5));
      QCoreApplication::processEvents();
    }
  }
  // The body's success flag follows the status: only 200 gives true, so a case cannot send a
  // failure status with a body that claims success.
  static FakeReply exchangeAnswer(const QJsonObject& data, int status = 200) {
    return FakeReply::json(QJsonObject{{"success", status == 200}, {"data", data}}, status);
  }
  // Values are built from the user id, so each session field can be traced to its key: "g1" gives
  // access-g1, refresh-g1 and p-g1. The mixed key casing is part of the answer the client has to
  // read.
  static QJsonObject tokens(const QString& userId) {
    return QJsonObject{{"Token", "access-" + userId}, {"RefreshToken", "refresh-" + userId}, {"UserId", userId},
                       {"Role", "Member"}, {"expireDate", "2027-01-01T00:00:00.000Z"}, {"ProviderToken", "p-" + userId}};
  }
};

TEST_F(BrowserSignInTest, ASuccessfulExchangeSavesTheSessionAndEntersOnce) {
  // The answer is registered before the return, because handling the link is what posts the code.
  backend.on("POST", "/Token/Exchange", exchangeAnswer(tokens("g1")));
  const OAuthChallenge c = begin();
  returnWith("code=c1&state=" + c.state + "&provider=google");
  ASSERT_TRUE(driveUntil([&] { return nav.routes().contains("removeAll /dashboard"); }));

  const auto requests = backend.requestsTo("/Token/Exchange");
  // An assert rather than an expect, since the lines below index the first request.
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].query.queryItemValue("useCookies"), "false");
  EXPECT_FALSE(requests[0].hasHeader("Authorization"));
  const QJsonObject body = requests[0].json();
  EXPECT_EQ(body.value("code"), "c1");
  EXPECT_EQ(body.value("provider"), "google");
  EXPECT_EQ(body.value("language"), "en");
  EXPECT_EQ(body.value("codeVerifier").toString().size(), 86);
  // Hashing the verifier that was sent must give the challenge handed out at the start. This
  // proves that the exchange used the verifier of this very pair and not just one of the right
  // length.
  EXPECT_EQ(OAuthPkce::s256Challenge(body.value("codeVerifier").toString()), c.codeChallenge);
  // These values depend on the machine, so only their presence is checked; the key is printed to
  // tell which one was empty.
  for (const char* key : {"timezone", "deviceId", "deviceName"}) EXPECT_FALSE(body.value(key).toString().isEmpty()) << key;

  const AuthSession s = session();
  EXPECT_EQ(s.token.value_or(""), "access-g1");
  EXPECT_EQ(s.refreshToken.value_or(""), "refresh-g1");
  EXPECT_EQ(s.userId.value_or(""), "g1");
  EXPECT_EQ(s.role.value_or(""), "Member");
  // The exchange answer carries no provider, so this value cannot have come from the backend.
  EXPECT_EQ(s.provider.value_or(""), "google");
  EXPECT_EQ(s.providerToken.value_or(""), "p-g1");
  EXPECT_EQ(CallManager::instance().initializeCount(), 1);
  EXPECT_EQ(service().recheckCount(), 1);

  // The sign-in screen's poll arriving for the same sign-in enters nothing more.
  runTask(SignInCompletion::enterAfterBrowserSignIn());
  // Queued work is given time to run first; otherwise a second entry could still be pending when
  // the counts are read.
  settle();
  EXPECT_EQ(CallManager::instance().initializeCount(), 1);
  EXPECT_EQ(nav.routes().count("removeAll /dashboard"), 1);

  // The same return link again (the same code) does nothing.
  returnWith("code=c1&state=" + c.state);
  // The request log is not cleared, so one is the total over both returns.
  EXPECT_EQ(backend.requestsTo("/Token/Exchange").size(), 1);
}

TEST_F(BrowserSignInTest, RefusedReturnsNeverReachTheBackend) {
  struct Case {
    const char* label;
    // A function rather than fixed text, because a case may need the state of the pair started for
    // it. The "no code" case sends the right state, so it can be refused only for the missing
    // code.
    std::function<QString(const OAuthChallenge&)> query;
    QString message;
  };
  const std::vector<Case> cases = {
      {"a token without a code", [](const OAuthChallenge&) { return QStringLiteral("token=stolen&refreshToken=r"); },
       "Login failed — please sign in again from the app."},
      {"a Pascal-case token", [](const OAuthChallenge&) { return QStringLiteral("RefreshToken=r"); },
       "Login failed — please sign in again from the app."},
      {"no code", [](const OAuthChallenge& c) { return "state=" + c.state; }, "Login failed"},
      {"a wrong state", [](const OAuthChallenge&) { return QStringLiteral("code=w1&state=forged"); },
       "Login failed — please try again."},
      {"no state", [](const OAuthChallenge&) { return QStringLiteral("code=w2"); }, "Login failed — please try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing first lets the list comparison below prove that the case showed exactly one
    // message.
    shown.clear();
    // Each case needs its own pair, since a wrong state removes the stored one.
    const OAuthChallenge challenge = begin();
    returnWith(c.query(challenge));
    EXPECT_EQ(shown, QStringList{c.message});
  }
  EXPECT_TRUE(backend.requestsTo("/Token/Exchange").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/Token/Github").isEmpty());
  EXPECT_FALSE(session().token);
}

TEST_F(BrowserSignInTest, AStateVerifiesOnceAndAWrongOneRemovesThePair) {
  OAuthChallenge c = begin();
  EXPECT_TRUE(store->contents().contains("oauth_state"));
  EXPECT_EQ(store->contents().value("oauth_state"), c.state);
  auto first = runTask(OAuthPkce::verifyAndConsume(c.state));
  // The outer optional says whether the task finished, the inner one whether the state matched;
  // both must hold before the verifier is read through two dereferences.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(OAuthPkce::s256Challenge(**first), c.codeChallenge);
  EXPECT_FALSE(runTask(OAuthPkce::verifyAndConsume(c.state)).value_or(std::nullopt)) << "reused";

  // A new pair is needed here, as the first was used up by its successful check.
  c = begin();
  EXPECT_FALSE(runTask(OAuthPkce::verifyAndConsume(QStringLiteral("nope"))).value_or(std::nullopt));
  EXPECT_FALSE(store->contents().contains("oauth_state"));
  EXPECT_FALSE(store->contents().contains("oauth_code_verifier"));
  EXPECT_FALSE(runTask(OAuthPkce::verifyAndConsume(c.state)).value_or(std::nullopt)) << "the pair went with the mismatch";

  // A pair that only the secure store still holds (the app restarted meanwhile).
  c = begin();
  restartApp();
  EXPECT_TRUE(runTask(OAuthPkce::verifyAndConsume(c.state)).value_or(std::nullopt));
}

TEST_F(BrowserSignInTest, AGithubReturnGoesToTheGithubEndpointWhateverItsProviderSays) {
  backend.on("POST", "/Token/Github", exchangeAnswer(tokens("h1")));
  const OAuthChallenge other = begin();
  // Both pairs are now pending. The link below carries the GitHub state but names google as
  // provider, so the state has to decide the endpoint.
  const OAuthChallenge c = beginGithub();
  returnWith("code=gh1&state=" + c.state + "&provider=google");
  ASSERT_TRUE(driveUntil([&] { return nav.routes().contains("removeAll /dashboard"); }));
  const auto requests = backend.requestsTo("/Token/Github");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].query.queryItemValue("product"), "halvix");
  EXPECT_EQ(requests[0].json().value("provider"), "github");
  EXPECT_EQ(session().provider.value_or(""), "github");
  EXPECT_TRUE(store->contents().contains("oauth_state")) << "a GitHub return leaves the other pair";
  (void)other;
}

TEST_F(BrowserSignInTest, ExchangeOutcomes) {
  struct Case {
    const char* label;
    FakeReply reply;
    QStringList routes;
    QStringList messages;
    // Compared only for cases that open the sign-up page; an invalid variant there means the page
    // gets no argument.
    QVariant signupArgs;
  };
  // A successful answer that has an access token but lacks the refresh token must still not sign
  // the user in.
  QJsonObject noRefresh = tokens("x");
  noRefresh.remove("RefreshToken");
  const std::vector<Case> cases = {
      {"a new user with an e-mail",
       FakeReply::json(QJsonObject{{"message", "User not found"}, {"data", QJsonObject{{"email", "new@x.io"}}}}, 404),
       {"push /signup"},
       {"Let's finish creating your account."},
       QVariantMap{{"email", "new@x.io"}, {"social", "1"}}},
      {"a new user without an e-mail", FakeReply::json(QJsonObject{{"message", "Please sign up first"}}, 400),
       {"push /signup"}, {"Let's finish creating your account."}, QVariant()},
      {"a second factor", exchangeAnswer(QJsonObject{{"twoFactorRequired", "true"}, {"challengeId", "ch"}}),
       {"removeAll /login"}, {"Please finish signing in with your verification code."}, QVariant()},
      {"no refresh token", exchangeAnswer(noRefresh), {}, {"We couldn't complete sign-in. Please try again."}, QVariant()},
      {"a server fault", FakeReply::raw(502), {}, {"Server is having trouble — please try again in a moment."}, QVariant()},
      {"no answer in time", FakeReply::never(), {}, {"We couldn't reach the server. Please try again."}, QVariant()},
  };
  // Gives every case its own code, k1 to k6, because a code that was already handled is ignored
  // when it returns.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    shown.clear();
    nav.calls.clear();
    backend.enqueue("POST", "/Token/Exchange", c.reply);
    const OAuthChallenge challenge = begin();
    runTask(service().handleUri(QUrl(QStringLiteral("halvix://auth?code=k%1&state=%2").arg(++n).arg(challenge.state))),
            Millis(0));
    // The last case is never answered, so its message comes only once the client gives up, and the
    // wait has to last beyond that moment.
    ASSERT_TRUE(driveUntil([&] { return !shown.isEmpty(); }, 8000, Millis(50)));
    // The message may come before the navigation, so remaining work runs before both lists are
    // compared.
    settle();
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(nav.routes(), c.routes);
    if (!c.routes.isEmpty() && c.routes[0] == "push /signup") {
      EXPECT_EQ(nav.calls[0].argument, c.signupArgs);
    }
    // Checked inside the loop, so a token saved by one case is reported under that case's label.
    EXPECT_FALSE(session().token) << "nothing is stored";
  }
}

}  // namespace
