// Browser sign-in from the app's side: PKCE values, the reading of the
// exchange answer, the cancel test, the addresses the controller opens, the
// session poll (only a session made after the flow began ends it) and the
// Apple request.

#include "links_test_support.h"

#include "features/calls/services/call_manager.h"
#include "core/shared/services/auth/apple_sign_in.h"
#include "features/auth/data/social_auth_outcome.h"
#include "features/auth/presentation/social_login_cancel.h"
#include "features/auth/presentation/social_login_controller.h"
#include "features/auth/services/oauth_pkce.h"
#include "platform/method_channel.h"
#include "support/recording_url_launcher.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Puts a recording launcher in place of the browser, so a test reads the opened addresses from a
// list. The base fixture is set up first and torn down last, with the launcher cleared in between.
class SocialSignInTest : public LinkWorld {
protected:
  void SetUp() override {
    LinkWorld::SetUp();
    launch(true);
  }
  void TearDown() override {
    UrlLauncher::setInstance(nullptr);
    LinkWorld::TearDown();
  }
  // The raw pointer is taken before the move, since ownership then passes to UrlLauncher. Calling
  // this again in a test swaps in a fresh recorder with an empty list, so the pointer has to be
  // read anew from the member.
  void launch(bool opens) {
    auto l = std::make_unique<RecordingUrlLauncher>(opens);
    launcher = l.get();
    UrlLauncher::setInstance(std::move(l));
  }
  RecordingUrlLauncher* launcher = nullptr;
};

TEST_F(SocialSignInTest, PkceValuesHaveTheirLengthsAndTheChallengeIsS256) {
  // RFC 7636, appendix B.
  EXPECT_EQ(OAuthPkce::s256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  static const QRegularExpression urlSafe("^[A-Za-z0-9_-]+$");
  QSet<QString> states;
  for (int i = 0; i < 5; ++i) {
    const auto c = runTask(OAuthPkce::begin()).value_or(OAuthChallenge{});
    // The SHA-256 digest behind the challenge has 32 bytes, or 256 bits; at 6 bits a character,
    // unpadded base64url needs 43. The verifier's 86 characters carry 64 bytes in the same way:
    // 512 / 6, rounded up.
    EXPECT_EQ(c.state.size(), 43);
    EXPECT_EQ(c.codeChallenge.size(), 43);
    EXPECT_EQ(c.codeChallengeMethod, "S256");
    // Each round stores its verifier under the same key, so it is read before the next begin()
    // replaces it.
    const QString verifier = store->contents().value("oauth_code_verifier");
    EXPECT_EQ(verifier.size(), 86);
    for (const QString& v : {c.state, c.codeChallenge, verifier}) EXPECT_TRUE(urlSafe.match(v).hasMatch()) << v.toStdString();
    EXPECT_EQ(OAuthPkce::s256Challenge(verifier), c.codeChallenge);
    states.insert(c.state);
  }
  EXPECT_EQ(states.size(), 5);
  // The GitHub flow keeps its state under a key of its own, apart from the one the other providers
  // use.
  const auto g = runTask(OAuthPkce::beginGithub()).value_or(OAuthChallenge{});
  EXPECT_EQ(store->contents().value("oauth_github_state"), g.state);
  const auto match = runTask(OAuthPkce::verifyAndConsumeGithub(g.state)).value_or(OAuthGithubMatch{});
  EXPECT_TRUE(match.matched);
  EXPECT_EQ(match.verifier.value_or("").size(), 86);
  // The first match used the stored state up, so the same value presented again no longer matches.
  EXPECT_FALSE(runTask(OAuthPkce::verifyAndConsumeGithub(g.state)).value_or(OAuthGithubMatch{}).matched);
}

TEST_F(SocialSignInTest, ExchangeAnswersAreClassified) {
  struct Case {
    const char* label;
    int status;
    QByteArray body;
    SocialAuthStatus expected;
    QString message;
    std::optional<QString> email;
  };
  const QByteArray longMessage = "{\"message\":\"" + QByteArray(200, 'x') + "\"}";
  // Success takes a token, a refresh token and a user id, under data or at the top and in either
  // letter case; a token alone is an error. "user not found (pkce)" would read as a new user but
  // for the pkce in it, which makes it an error whose text is kept. A short plain reason is
  // trimmed and shown, while a 200-letter message, an exception name or JSON inside the message
  // gives way to a fixed sentence.
  const std::vector<Case> cases = {
      {"tokens under data", 200, R"J({"data":{"token":"t","refreshToken":"r","userId":"u"}})J", SocialAuthStatus::success, {}, {}},
      {"tokens at the top", 200, R"J({"accessToken":"t","RefreshToken":"r","UserId":"u"})J", SocialAuthStatus::success, {}, {}},
      {"only a token", 200, R"J({"data":{"token":"t"}})J", SocialAuthStatus::error,
       "We couldn't complete sign-in. Please try again.", {}},
      {"two factor as the text 1", 200, R"J({"data":{"TwoFactorRequired":"1","ChallengeId":"c"}})J", SocialAuthStatus::twoFactor,
       {}, {}},
      {"two factor at the top", 200, R"J({"twoFactorRequired":true,"data":{}})J", SocialAuthStatus::twoFactor, {}, {}},
      {"user not found", 400, R"J({"message":"User was not found","email":"a@b.c"})J", SocialAuthStatus::newUser, {}, "a@b.c"},
      {"user not found, e-mail in data", 404, R"J({"Message":"No account for this user","Data":{"Email":"d@e.f"}})J",
       SocialAuthStatus::newUser, {}, "d@e.f"},
      {"pkce wins", 400, R"J({"message":"user not found (pkce)"})J", SocialAuthStatus::error, "user not found (pkce)", {}},
      {"a long message", 401, longMessage, SocialAuthStatus::error, "We couldn't complete sign-in. Please try again.", {}},
      {"an empty 502", 502, "", SocialAuthStatus::error, "Server is having trouble — please try again in a moment.", {}},
      {"429 with JSON in its message", 429, R"J({"message":"{\"retry\":1}"})J", SocialAuthStatus::error,
       "Too many attempts — please wait a minute and try again.", {}},
      {"an exception text", 400, R"J({"message":"NullReferenceException at X"})J", SocialAuthStatus::error,
       "We couldn't complete sign-in. Please try again.", {}},
      {"a plain reason", 403, R"J({"message":"  Account disabled  "})J", SocialAuthStatus::error, "Account disabled", {}},
      {"not JSON", 200, "<html>", SocialAuthStatus::error, "We couldn't complete sign-in. Please try again.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SocialAuthOutcome o = SocialAuthResponseParser::parseExchange(c.status, c.body);
    EXPECT_EQ(o.status, c.expected);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(o.email, c.email);
  }
  // Here the flag is the number 1, after the text "1" and true in the table, and the challenge id
  // has to come through with it.
  EXPECT_EQ(SocialAuthResponseParser::parseExchange(200, R"J({"data":{"twoFactorRequired":1,"challengeId":"c9","primaryMethod":"totp"}})J")
                .challengeId.value_or(""),
            "c9");
}

TEST_F(SocialSignInTest, CancelTest) {
  struct Case {
    std::exception_ptr failure;
    bool cancel;
  };
  // The three platform exceptions share the message "x", so their code alone decides. A plain
  // exception is judged by its text, where the word may stand anywhere and in any case. The
  // session errors differ by their number: 1 and 3 count as a cancel, 2 does not.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(PlatformException("canceled", "x")), true},
      {std::make_exception_ptr(PlatformException("CANCELLED", "x")), true},
      {std::make_exception_ptr(PlatformException("denied", "x")), false},
      {std::make_exception_ptr(std::runtime_error("USER_CANCELED")), true},
      {std::make_exception_ptr(std::runtime_error("CanceledLogin")), true},
      {std::make_exception_ptr(std::runtime_error("WebAuthenticationSession error 1")), true},
      {std::make_exception_ptr(std::runtime_error("WebAuthenticationSession error 3")), true},
      {std::make_exception_ptr(std::runtime_error("WebAuthenticationSession error 2")), false},
      {std::make_exception_ptr(std::runtime_error("network down")), false},
  };
  // The index goes into the failure text because an exception pointer has no readable form.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(isSocialLoginCancel(cases[i].failure), cases[i].cancel) << i;
}

TEST_F(SocialSignInTest, TheControllerOpensEachProvidersAddress) {
  struct Case {
    const char* provider;
    QString path;
    const char* stateKey;
  };
  // An unknown name falls back to Google's address, and capitals in a provider's name do not
  // matter.
  const std::vector<Case> cases = {{"google", "/Token/Google", "oauth_state"},
                                   {"Microsoft", "/Token/Microsoft", "oauth_state"},
                                   {"anything", "/Token/Google", "oauth_state"},
                                   {"GitHub", "/login/oauth/authorize", "oauth_github_state"}};
  // One controller serves every round, so from the second on a flow starts while the poll of the
  // one before is still running.
  SocialLoginController controller;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    launcher->opened.clear();
    QList<bool> busy;
    runTask(controller.start(c.provider, [&](bool b) { busy.append(b); }));
    ASSERT_EQ(launcher->opened.size(), 1);
    const QUrl url = launcher->opened[0];
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.host(), "127.0.0.1");
    const QUrlQuery q(url);
    // The state in the address must be the stored one, or the answer coming back could not be
    // matched to this flow.
    EXPECT_EQ(q.queryItemValue("state"), store->contents().value(c.stateKey));
    EXPECT_EQ(q.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(q.queryItemValue("code_challenge").size(), 43);
    if (QString(c.stateKey).contains("github")) {
      EXPECT_EQ(q.queryItemValue("client_id"), "Iv1a2b3c4d5e6f7a8b9c");
      // Full decoding compares plain text, however the controller escaped the colon and slashes.
      EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), "halvix://auth");
      EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), "read:user user:email");
    } else {
      EXPECT_EQ(q.queryItemValue("useCookies"), "false");
      EXPECT_EQ(q.queryItemValue("mode"), "app");
      EXPECT_EQ(q.queryItemValue("returnUrl", QUrl::FullyDecoded), "halvix://auth");
      EXPECT_FALSE(q.queryItemValue("deviceId").isEmpty());
    }
    // No false follows yet: the screen stays busy for as long as the poll waits for a session.
    EXPECT_EQ(busy, QList<bool>{true});
    EXPECT_TRUE(controller.isPolling());
  }

  launch(false);
  QList<bool> busy;
  runTask(controller.start("google", [&](bool b) { busy.append(b); }));
  EXPECT_EQ(busy, (QList<bool>{true, false})) << "the browser did not open";

  // The overrides are read, changed in one key and written back whole, so the test's other
  // settings stay. The controller was built earlier, so this also shows that the client id is
  // looked up at the start of a flow.
  QJsonObject overrides = BuildSettings::instance().overrides();
  overrides.insert("githubClientId", "");
  BuildSettings::instance().setOverrides(overrides);
  // This browser would open, so an empty list can only come from the absent client id.
  launch(true);
  busy.clear();
  runTask(controller.start("github", [&](bool b) { busy.append(b); }));
  EXPECT_TRUE(launcher->opened.isEmpty()) << "no GitHub client id: nothing opens";
  EXPECT_EQ(busy, (QList<bool>{true, false}));
}

TEST_F(SocialSignInTest, ThePollEndsOnlyOnASessionMadeAfterTheFlowBegan) {
  signIn("old-account");  // add-account mode: the current account's token stays stored
  attachNavigator();
  QList<bool> busy;
  auto controller = std::make_unique<SocialLoginController>();
  runTask(controller->start("google", [&](bool b) { busy.append(b); }));
  ASSERT_TRUE(controller->isPolling());
  // Each tick gets a few rounds of events so that its look at the stored session ends before the
  // next one is due.
  for (int i = 0; i < 5; ++i) {
    clock.advance(SocialLoginController::pollInterval);
    settle(3);
  }
  EXPECT_TRUE(controller->isPolling()) << "the old account's token does not end the poll";
  EXPECT_TRUE(nav.calls.isEmpty());

  // Replaces the stored session while the poll runs; the next tick finds one that was not there
  // when the flow began.
  signIn("new-account");
  clock.advance(SocialLoginController::pollInterval);
  ASSERT_TRUE(driveUntil([&] { return nav.routes().contains("removeAll /dashboard"); }));
  EXPECT_FALSE(controller->isPolling());
  EXPECT_EQ(CallManager::instance().initializeCount(), 1);

  // 90 ticks without a new session: the flow gives up.
  busy.clear();
  // The second flow starts with new-account stored, so that session is now the old one and cannot
  // end the poll.
  runTask(controller->start("google", [&](bool b) { busy.append(b); }));
  for (int i = 0; i < SocialLoginController::pollTicks; ++i) {
    clock.advance(SocialLoginController::pollInterval);
    settle(2);
  }
  EXPECT_FALSE(controller->isPolling());
  EXPECT_EQ(busy, (QList<bool>{true, false}));

  // The poll stops with its screen.
  runTask(controller->start("google", {}));
  ASSERT_TRUE(controller->isPolling());
  // Destroyed in the middle of its poll. The session stored next would have ended that poll, and
  // three intervals leave room for a tick that should not come; the single dashboard entry is the
  // one from the first flow.
  controller.reset();
  signIn("third");
  clock.advance(SocialLoginController::pollInterval * 3);
  settle();
  EXPECT_EQ(nav.routes().count("removeAll /dashboard"), 1) << "a gone screen's poll enters nothing";
}

TEST_F(SocialSignInTest, TheAppleRequestAndItsSignIn) {
  EXPECT_FALSE(AppleSignIn::showButton());
  // Each part is trimmed before joining, so " Ann " and " Lee" give "Ann Lee" with one space. A
  // part that is blank or absent drops out, and with neither left there is no name at all.
  EXPECT_EQ(AppleSignIn::composeFullName(QString(" Ann "), QString(" Lee")), std::optional<QString>("Ann Lee"));
  EXPECT_EQ(AppleSignIn::composeFullName(std::nullopt, QString("Lee")), std::optional<QString>("Lee"));
  EXPECT_EQ(AppleSignIn::composeFullName(QString(" "), std::nullopt), std::nullopt);
  // The third and fourth fields, one empty and one a single space, leave no key in the body, while
  // " code " is sent trimmed.
  const QJsonObject body = AppleSignIn::buildTokenRequest({" code ", "dev", "", " ", "Ann Lee", "idt"});
  EXPECT_EQ(body, (QJsonObject{{"identityToken", "idt"}, {"deviceId", "dev"}, {"authorizationCode", "code"}, {"fullName", "Ann Lee"}}));

  backend.on("POST", "/Token/Apple",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"token", "a-t"}, {"refreshToken", "a-r"}, {"userId", "ap1"}}}}));
  runTask(ApiClient::loginWithApple("c", "e@x.io", "Ann", "idt"));
  const auto requests = backend.requestsTo("/Token/Apple");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].query.queryItemValue("useCookies"), "false");
  // The sign-in request must go out without a bearer token, as it is what fetches one.
  EXPECT_FALSE(requests[0].hasHeader("Authorization"));
  EXPECT_EQ(session().provider.value_or(""), "apple");
  EXPECT_EQ(session().userId.value_or(""), "ap1");
}

}  // namespace
