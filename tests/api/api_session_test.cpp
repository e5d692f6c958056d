// Token refresh around requests: the 401 retry, single-flight refreshes,
// back-off, definitive refusals, superseded answers and the start-up check.

#include "support/test_world.h"

#include "core/shared/services/api/auth_refresh_gate.h"

#include <QJsonDocument>

namespace {

// Plays a protected route and the token service on the backend and follows a request through an
// expired or refused access token. A token past its stored date is exchanged before the request
// goes out; one that looks valid is exchanged after a 401, and the request is then sent once more.
// Requests share the session, the refresh lock and the epoch in AuthStorage, and the tests call
// bumpEpoch() to stand for an account switch, which supersedes answers still on their way.
class SessionTest : public ApiWorld {
protected:
  // "/me" answers 401 unless the bearer token is `goodToken`.
  void serveMeFor(const QString& goodToken) {
    // The answer is decided per request, so a retry with the new token succeeds without scripting
    // the route again. The token is captured by value because the handler runs long after this
    // method has returned.
    backend.on("GET", "/me", [goodToken](const RecordedRequest& r) {
      if (r.header("Authorization") == "Bearer " + goodToken.toUtf8())
        return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"id", "u1"}}}});
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "Unauthorized"}}, 401);
    });
  }
  // Counts from the backend's log, so clearLog() sets it back to zero.
  int refreshCount() const { return backend.requestsTo("/token/refresh").size(); }
};

TEST_F(SessionTest, A401RefreshesOnceAndRetriesWithTheNewToken) {
  // Signed in without an expiry in the past, so the client trusts the old token and learns from
  // the 401 that it is no longer good.
  signIn("u1", "old", "refresh-1");
  serveMeFor("new");
  backend.on("POST", "/token/refresh", refreshAnswer("new", "refresh-2"));

  const ApiOutcome out = call("/me");
  ASSERT_TRUE(out.response) << out.thrownType << out.message;
  EXPECT_EQ(refreshCount(), 1);
  const auto exchange = backend.requestsTo("/token/refresh")[0];
  EXPECT_EQ(exchange.query.queryItemValue("useCookies"), "false");
  // The whole body is compared, so sending anything besides the refresh token fails here. The
  // stale access token must not travel along either, as the next check shows.
  EXPECT_EQ(exchange.json(), (QJsonObject{{"refreshToken", "refresh-1"}}));
  EXPECT_FALSE(exchange.hasHeader("Authorization"));
  const auto me = backend.requestsTo("/me");
  ASSERT_EQ(me.size(), 2);
  EXPECT_EQ(me[1].header("Authorization"), "Bearer new");
  EXPECT_EQ(session().token, "new");
  // The service handed out a new refresh token with the access token, and both must be stored; the
  // next refresh would otherwise send the replaced one.
  EXPECT_EQ(session().refreshToken, "refresh-2");
}

TEST_F(SessionTest, TwoUnauthorizedInARowGiveOneRefreshAndThen401) {
  signIn("u1", "old");
  // No token the service hands out is accepted here, so the retry meets a second 401. That one has
  // to be final, or the request would go round between refresh and retry forever.
  serveMeFor("never-valid");
  backend.on("POST", "/token/refresh", refreshAnswer("new"));
  const ApiOutcome out = call("/me");
  EXPECT_EQ(out.thrownType, "ApiException");
  EXPECT_EQ(out.status, 401);
  EXPECT_EQ(out.message, "Unauthorized");
  EXPECT_EQ(refreshCount(), 1);
  EXPECT_EQ(backend.requestsTo("/me").size(), 2);
  // A refresh answer without a refresh token keeps the old one.
  EXPECT_EQ(session().refreshToken, "refresh-1");
}

TEST_F(SessionTest, FiftyConcurrentUnauthorizedShareOneRefresh) {
  signIn("u1", "old");
  serveMeFor("new");
  // The answer is held for 500 ms of fake time, which keeps the refresh open until the whole crowd
  // has arrived.
  backend.on("POST", "/token/refresh", refreshAnswer("new").after(Millis(500)));

  std::vector<std::unique_ptr<PendingCall>> calls;
  for (int i = 0; i < 50; ++i) calls.push_back(std::make_unique<PendingCall>(ApiClient::request("/me")));
  ASSERT_TRUE(backend.waitForRequest("/token/refresh"));
  // Let every first attempt come back 401 while the refresh is held.
  ASSERT_TRUE(backend.waitForRequest("/me", Millis(10000), 50));
  // The backend having seen 50 requests does not mean the client has handled 50 refusals; this
  // wait lets them join the open refresh before it is released.
  QTest::qWait(100);
  clock.advance(Millis(500));
  for (auto& c : calls) {
    const ApiOutcome& out = c->wait();
    EXPECT_TRUE(out.response) << out.thrownType << out.message;
  }
  EXPECT_EQ(refreshCount(), 1);
  // Fifty first attempts and fifty retries, with one exchange between them.
  EXPECT_EQ(backend.requestsTo("/me").size(), 100);
}

TEST_F(SessionTest, TwoFailedRefreshesFailFastForTwentySeconds) {
  // With the token already expired the refresh comes first, so a failing one means /me is not sent
  // at all.
  signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
  backend.on("GET", "/me", FakeReply::json(QJsonObject{{"success", true}}));
  backend.on("POST", "/token/refresh", FakeReply::json(QJsonObject{{"success", false}, {"message", "busy"}}, 503));

  // The first failure does not block the second attempt; both reach the service, and the back-off
  // starts after the second.
  for (int i = 0; i < 2; ++i) {
    const ApiOutcome out = call("/me");
    EXPECT_EQ(out.status, 503);
    EXPECT_EQ(out.message, "busy");
  }
  EXPECT_EQ(refreshCount(), 2);

  // At 19 seconds the back-off still holds: the caller gets the 503 of the last failure straight
  // away and the service is left alone.
  clock.advance(Millis(19000));
  const ApiOutcome fast = call("/me");
  EXPECT_EQ(fast.status, 503);
  EXPECT_EQ(refreshCount(), 2);  // no exchange during the back-off
  EXPECT_TRUE(backend.requestsTo("/me").isEmpty());

  // Together with the 19 seconds above this makes 20, the end of the back-off, and the next call
  // may go to the service again.
  clock.advance(Millis(1000));
  backend.on("POST", "/token/refresh", refreshAnswer("new"));
  EXPECT_TRUE(call("/me").response);
  EXPECT_EQ(refreshCount(), 3);
  // A transient failure never ended the session.
  EXPECT_EQ(signInRoutes, 0);
}

TEST_F(SessionTest, RefreshFailureKinds) {
  struct Case {
    const char* name;
    FakeReply refreshReply;
    bool switchAccountDuringExchange;
    QString thrownType;
    std::optional<int> status;
    QString message;
    bool sessionKept;
  };
  // Refusals such as 400 and 401 are definitive and end the session, unless the account was
  // switched meanwhile. Everything else counts as passing trouble: the session stays, a 503 keeps
  // its status, and a 429 is turned into status 0 so that it does not look like a rate limit on
  // the request itself.
  const std::vector<Case> cases{
      {"server error passes through", FakeReply::json(QJsonObject{{"success", false}}, 503), false, "ApiException", 503,
       "Request failed", true},
      {"rate limit becomes a network error", FakeReply::json(QJsonObject{{"success", false}}, 429), false,
       "ApiException", 0, "Network error", true},
      {"success without a token is malformed", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{}}}),
       false, "ApiException", 200, "Unexpected response shape", true},
      {"definitive refusal ends the session", FakeReply::json(QJsonObject{{"success", false}}, 401), false,
       "SessionExpiredException", 401, "Refresh token rejected", false},
      {"refusal after an account switch keeps it", FakeReply::json(QJsonObject{{"success", false}}, 400), true,
       "SessionExpiredException", 401, "Refresh token superseded (rotated/switched) — session kept", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes first, so that a row does not start with the refresh failures of the row before; ports
    // and session are then set up on the restarted app.
    restartApp();
    ApiClientPorts ports;
    ports.routeToSignIn = [this] { ++signInRoutes; };
    ApiClient::setPorts(ports);
    signInRoutes = 0;
    signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
    // The delay opens a gap between the request reaching the service and its answer, in which the
    // account switch can happen.
    backend.on("POST", "/token/refresh", c.refreshReply.after(Millis(100)));
    backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
    PendingCall pending(ApiClient::request("/me"));
    ASSERT_TRUE(backend.waitForRequest("/token/refresh", Millis(5000)));
    // The epoch has to move before the clock releases the answer; the other way round the refusal
    // would hit the current session and end it.
    if (c.switchAccountDuringExchange) AuthStorage::bumpEpoch();
    clock.advance(Millis(100));
    const ApiOutcome& out = pending.wait();
    EXPECT_EQ(out.thrownType, c.thrownType);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(session().token.has_value(), c.sessionKept);
    // Routing goes hand in hand with losing the session: a kept one must not send the user to sign
    // in.
    EXPECT_EQ(signInRoutes, c.sessionKept ? 0 : 1);
    // Otherwise the next row's wait for the refresh would be satisfied by this row's entry.
    backend.clearLog();
  }
}

TEST_F(SessionTest, DefinitiveRefusalClearsTheSessionAndRoutesOnce) {
  signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
  backend.on("POST", "/token/refresh", FakeReply::json(QJsonObject{{"success", false}}, 401).after(Millis(100)));
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  backend.on("GET", "/me", FakeReply::json(QJsonObject{{"success", true}}));

  // Five calls wait on one held refresh, so a single refusal reaches them together. Each gets its
  // exception, while the notice and the routing happen once.
  std::vector<std::unique_ptr<PendingCall>> calls;
  for (int i = 0; i < 5; ++i) calls.push_back(std::make_unique<PendingCall>(ApiClient::request("/me")));
  ASSERT_TRUE(backend.waitForRequest("/token/refresh"));
  clock.advance(Millis(100));
  for (auto& c : calls) EXPECT_EQ(c->wait().thrownType, "SessionExpiredException");
  // Later calls within the notice window find no session and stay quiet.
  EXPECT_EQ(call("/me").message, "Missing refresh token");

  EXPECT_EQ(refreshCount(), 1);
  EXPECT_EQ(signInRoutes, 1);
  EXPECT_EQ(messages.count("Session expired"), 1);
  // Looks into the secure store itself, so a token cleared in memory but left on disk would be
  // caught.
  EXPECT_FALSE(store->contents().contains("auth_token"));
  EXPECT_TRUE(backend.requestsTo("/me").isEmpty());
  // The logout is waited for because the calls do not depend on it and may end earlier. It still
  // names the user, although the session has been cleared by then.
  const auto logout = backend.waitForRequest("/token/logout");
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->json().value("userId").toString(), "u1");
  EXPECT_FALSE(logout->json().contains("refreshToken"));
}

TEST_F(SessionTest, ColdStartGraceHoldsBackTheNoticeAndRouting) {
  // The grace must begin before the refusal arrives. It holds back the notice and the routing but
  // not the clearing: the token is gone afterwards all the same.
  ApiClient::beginColdStartGrace();
  signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
  backend.on("POST", "/token/refresh", FakeReply::json(QJsonObject{{"success", false}}, 403));
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  EXPECT_EQ(call("/me").thrownType, "SessionExpiredException");
  EXPECT_FALSE(session().token);
  EXPECT_EQ(signInRoutes, 0);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SessionTest, AccessTokenWithoutRefreshTokenEndsTheSession) {
  // With nothing to exchange, the session ends without asking the service, hence the refresh count
  // of zero below.
  signIn("u1", "old", "", expiredAMinuteAgo());
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  const ApiOutcome out = call("/me");
  EXPECT_EQ(out.thrownType, "SessionExpiredException");
  EXPECT_EQ(out.message, "Missing refresh token");
  EXPECT_FALSE(session().token);
  EXPECT_EQ(signInRoutes, 1);
  EXPECT_EQ(refreshCount(), 0);
}

TEST_F(SessionTest, RecentSuccessSkipsASecondRefresh) {
  signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
  backend.on("POST", "/token/refresh", refreshAnswer("new"));
  backend.on("GET", "/me", FakeReply::json(QJsonObject{{"success", true}}));
  // The second call finds that a refresh has just succeeded and returns true without an exchange,
  // so two successes cost one request.
  ASSERT_TRUE(runTask(ApiClient::refreshToken()));
  ASSERT_TRUE(runTask(ApiClient::refreshToken()));
  EXPECT_EQ(refreshCount(), 1);
  EXPECT_EQ(runTask(ApiClient::freshAccessToken()).value_or(""), "new");
}

TEST_F(SessionTest, SupersededAnswerAfterAnAccountSwitch) {
  signIn("u1", "old");
  // A 403 for the current account would be reported. Held back until the epoch has moved, it keeps
  // its status but is thrown as superseded and leaves no report.
  backend.on("GET", "/denied", FakeReply::json(QJsonObject{{"success", false}}, 403).after(Millis(100)));
  PendingCall pending(ApiClient::request("/denied"));
  ASSERT_TRUE(backend.waitForRequest("/denied"));
  AuthStorage::bumpEpoch();
  clock.advance(Millis(100));
  const ApiOutcome& out = pending.wait();
  EXPECT_EQ(out.thrownType, "ApiSupersededException");
  EXPECT_EQ(out.status, 403);
  EXPECT_EQ(out.message, "Request superseded by an account switch (/denied)");
  EXPECT_TRUE(crashes->at("api.http").isEmpty());
}

TEST_F(SessionTest, RotatedTokensOfASwitchedAccountGoToItsSavedEntry) {
  QList<RotatedAccountTokens> saved;
  ApiClientPorts ports;
  // Receives tokens that no longer belong to the active session. Without this hand-over the
  // rotated refresh token of the account switched away from would be lost.
  ports.saveRotatedTokens = [&saved](RotatedAccountTokens t) -> QCoro::Task<> {
    saved.append(t);
    co_return;
  };
  ApiClient::setPorts(ports);
  signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
  const FakeReply rotated = refreshAnswer("new", "refresh-2");
  // Bumping the epoch inside the handler places the switch exactly between the sent refresh and
  // its answer, with no delay or clock needed.
  backend.on("POST", "/token/refresh", [rotated](const RecordedRequest&) {
    AuthStorage::bumpEpoch();  // the user switched accounts during the exchange
    return rotated;
  });
  EXPECT_EQ(runTask(ApiClient::tryRefreshToken()), RefreshOutcome::superseded) << "the new token is not the live account's";
  ASSERT_EQ(saved.size(), 1);
  // The entry is saved under the user the refresh was started for, not under whoever is active
  // when the answer comes in.
  EXPECT_EQ(saved[0].userId, "u1");
  EXPECT_EQ(saved[0].refreshToken, "refresh-2");
  EXPECT_EQ(session().token, "old");  // the active session was not overwritten
}

TEST_F(SessionTest, UsableSessionAtStartUp) {
  struct Case {
    const char* name;
    QString token;
    QString expire;  // empty: an hour ahead
    bool networkUp;
    bool usable;
    bool sessionKept;
  };
  // An expired token without a network still counts as usable, so starting offline does not sign
  // the user out. A session without an access token does not count, even with a refresh token
  // beside it.
  const std::vector<Case> cases{
      {"fresh token", "t", "", true, true, true},
      {"expired token and no network", "t", "past", false, true, true},
      {"no access token", "", "", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartApp();
    store = &FakeSecureStore::install();
    AuthSessionSave save;
    save.token = c.token;
    save.refreshToken = "refresh-1";
    save.userId = "u1";
    save.expireDateUtc = c.expire == "past" ? expiredAMinuteAgo() : inOneHour();
    runTask(AuthStorage::save(save));
    if (!c.networkUp) {
      // Nothing listens on that port, so the refresh fails as it would without a network. The
      // reset makes the new address take effect.
      BuildSettings::instance().setOverrides(QJsonObject{{"apiBaseUrl", "https://127.0.0.1:1"}});
      AppEnv::reset();
    }
    // A task that did not finish yields the opposite of the expected answer, so it fails the row
    // instead of passing by chance.
    EXPECT_EQ(runTask(ApiClient::hasUsableSession()).value_or(!c.usable), c.usable);
    EXPECT_EQ(session().token.has_value() && !session().token->isEmpty(), c.sessionKept);
    // Puts the backend's address back, or the rows after the offline one would run without a
    // network too.
    BuildSettings::instance().setOverrides(settings->values());
    AppEnv::reset();
  }
}

// Runs a refresh that the test does not await, so the test can act while it is waiting. The shared
// outcome is held by the coroutine as well and survives a test that returns early. finished is set
// last, so whoever sees it can read the other fields.
QCoro::Task<> refreshInto(std::shared_ptr<ApiOutcome> out) {
  try {
    co_await ApiClient::refreshToken(false);
  } catch (const ApiException& e) {
    out->thrownType = QStringLiteral("ApiException");
    out->message = e.message();
  }
  out->finished = true;
}

TEST_F(SessionTest, ASecondRefresherWaitsForTheSessionLock) {
  struct Case {
    const char* name;
    bool holderRefreshes;  // the holder stores a fresh token and lets go
    int exchanges;
  };
  const std::vector<Case> cases{{"holder refreshed: nothing more to do", true, 0},
                                {"holder never lets go: two waits of 15 s, then on", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartApp();
    // Frees a lock that an earlier holder may have left behind, so that the beginRefresh below
    // really takes it.
    AuthStorage::endRefresh();
    backend.clearLog();
    signIn("u1", "old", "refresh-1", expiredAMinuteAgo());
    backend.on("POST", "/token/refresh", refreshAnswer("new"));
    // A false answer means nobody held the lock before; from here on the test itself plays the
    // other refresher.
    ASSERT_FALSE(AuthStorage::beginRefresh());  // someone else is refreshing

    auto out = std::make_shared<ApiOutcome>();
    refreshInto(out);
    QTest::qWait(20);
    // The refresh must be waiting now: the token has expired, but the lock belongs to someone
    // else.
    EXPECT_FALSE(out->finished);
    if (c.holderRefreshes) {
      AuthSessionSave fresh;
      fresh.token = "by-holder";
      fresh.refreshToken = "refresh-2";
      fresh.userId = "u1";
      fresh.expireDateUtc = inOneHour();
      // The new token is stored before the lock is released. In the other order the waiting
      // refresher could wake up, still find the expired token and start an exchange of its own.
      ASSERT_TRUE(runTask(AuthStorage::save(fresh, false)).value_or(false));
      AuthStorage::endRefresh();
    } else {
      // After the first 15 seconds the refresher looks again and finds nothing changed; the second
      // 15 bring it to 30 and end the waiting, without an exception and without an exchange.
      clock.advance(Millis(15000));
      QTest::qWait(20);
      EXPECT_FALSE(out->finished);  // still expired and still locked: waits once more
      clock.advance(Millis(15000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return out->finished; }, 5000));
    EXPECT_TRUE(out->thrownType.isEmpty()) << out->message;
    EXPECT_EQ(refreshCount(), c.exchanges);
    // In the second row the test still holds the lock; left in place it would make later refreshes
    // wait as well.
    AuthStorage::endRefresh();
  }
}

// A refusal counts against the session only if it concerns the token still in use. If r1 was sent
// but r2 is stored, someone rotated it meanwhile and the session stays; if r1 is still stored, it
// ends. A superseded refusal ends nothing, even when the tokens match.
TEST(SessionRules, DefinitiveRejectionEndsOnlyTheCurrentSession) {
  struct Case {
    bool superseded;
    const char* sent;
    const char* stored;
    bool ends;
  };
  const std::vector<Case> cases{{true, "r1", "r1", false},
                                {false, "", "r2", true},
                                {false, "r1", "r2", false},
                                {false, "r1", "r1", true},
                                {false, "r1", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sent) + "/" + c.stored);
    EXPECT_EQ(ApiClient::shouldEndSessionOnDefinitiveRejection(c.superseded, c.sent, c.stored), c.ends);
  }
}

TEST(SessionRules, ExpiryTests) {
  // With time standing still, margins of a single second can be tested exactly.
  ScopedFakeClock clock;
  const QDateTime now = clock.nowUtc();
  const auto iso = [](const QDateTime& t) { return std::optional<QString>(t.toString(Qt::ISODateWithMs)); };
  // A missing or unreadable date counts as expiring, so the doubt is settled by a refresh and not
  // by sending a token that may be stale.
  EXPECT_TRUE(ApiClient::isExpiringSoon(std::nullopt));
  EXPECT_TRUE(ApiClient::isExpiringSoon(QString("not a date")));
  // The limit lies at about a minute: 59 seconds ahead is soon, 61 is not. isExpiredUtc below has
  // no such margin and still accepts a token with one second left.
  EXPECT_TRUE(ApiClient::isExpiringSoon(iso(now.addSecs(59))));
  EXPECT_FALSE(ApiClient::isExpiringSoon(iso(now.addSecs(61))));
  EXPECT_FALSE(ApiClient::isExpiredUtc(iso(now.addSecs(1))));
  EXPECT_TRUE(ApiClient::isExpiredUtc(iso(now.addSecs(-1))));
  EXPECT_TRUE(ApiClient::isExpiredUtc(QString("")));
}

}  // namespace
