// The logout payload and the sign-out deregistration against the fake backend.

#include "support/test_world.h"

#include "core/services/notifications/push_permission_outcome.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/services/push/push_token_service.h"

#include <QUuid>

namespace {

// The JSON is compared as bytes, so the order of the keys is fixed as well. The user id is the one
// optional value that is written as null when missing; the others disappear when they are absent
// or empty.
TEST(LogoutPayload, KeysInOrderAndOnlyWhenPresent) {
  struct Case {
    const char* name;
    QString deviceId;
    std::optional<QString> pushToken;
    std::optional<QString> userId;
    LogoutCredentials credentials;
    QByteArray json;
  };
  // Provider and provider token are decided separately: the third row sends "apple" although it
  // has no token for it.
  const std::vector<Case> cases{
      {"everything", "dev-1", QString("push-1"), QString("u1"), {"r1", "google", "gt"},
       R"({"userId":"u1","platform":"linux","pushToken":"push-1","deviceId":"dev-1","refreshToken":"r1","provider":"google","providerToken":"gt"})"},
      {"no push token and no provider", "dev-1", std::nullopt, QString("u1"), {"r1", "", ""},
       R"({"userId":"u1","platform":"linux","deviceId":"dev-1","refreshToken":"r1"})"},
      {"empty refresh token left out", "dev-1", QString(""), QString("u1"), {"", "apple", ""},
       R"({"userId":"u1","platform":"linux","deviceId":"dev-1","provider":"apple"})"},
      {"no user id is null", "", std::nullopt, std::nullopt, {}, R"({"userId":null,"platform":"linux"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OrderedJsonIo::toBytes(PushTokenService::buildLogoutPayload(c.deviceId, c.pushToken, c.userId, c.credentials)),
              c.json);
  }
}

class PushTokenTest : public ApiWorld {
protected:
  // Writes straight to the preferences, so a test can start with a token without going through
  // registration.
  void storePushToken(const QString& token) {
    Preferences::instance().setString(PushTokenService::pushTokenKey, token);
  }
  bool hasPushToken() const { return Preferences::instance().contains(PushTokenService::pushTokenKey); }
};

// The id is a random UUID made on first use and saved. Later calls must return the saved one,
// because a new id each time would make one device look like many.
TEST_F(PushTokenTest, DeviceIdIsMadeOnceAndShared) {
  EXPECT_FALSE(Preferences::instance().contains(PushTokenService::deviceIdKey));
  const QString first = PushTokenService::deviceId();
  EXPECT_EQ(QUuid::fromString(first).version(), QUuid::Random);
  EXPECT_EQ(PushTokenService::deviceId(), first);
  EXPECT_EQ(Preferences::instance().getString(PushTokenService::deviceIdKey), first);
}

TEST_F(PushTokenTest, SignOutPostsThePayloadAndForgetsTheToken) {
  // The backend fails on purpose: sign-out must still finish and the local token must still be
  // removed.
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}, 500));
  storePushToken("push-1");
  const QString device = PushTokenService::deviceId();
  // The provider name is sent as given, capital letter included, and the empty provider token is
  // left out.
  LogoutCredentials credentials{"refresh-1", "Google", ""};
  ASSERT_TRUE(runTask(PushTokenService::unregisterPushToken(QString("u1"), credentials)));

  const auto log = backend.requestsTo("/token/logout");
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].body, QByteArray(R"({"userId":"u1","platform":"linux","pushToken":"push-1","deviceId":")") +
                             device.toUtf8() + R"(","refreshToken":"refresh-1","provider":"Google"})");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(log[0].hasHeader("Authorization"));
  EXPECT_FALSE(hasPushToken());
}

// The wait for the backend is limited to 10 seconds on the fake clock: nothing is finished after
// 9900 ms, and the remaining 100 ms end it. The token is removed in that case too.
TEST_F(PushTokenTest, UnreachableBackendDoesNotHoldUpSignOut) {
  backend.on("POST", "/token/logout", FakeReply::never());
  storePushToken("push-1");
  // Shared ownership keeps the flag alive for the coroutine even if an assertion ends the test
  // while it is still suspended.
  auto done = std::make_shared<bool>(false);
  // The flag is a parameter and not a capture, because parameters are copied into the coroutine
  // frame while captures live in the lambda object.
  auto run = [](std::shared_ptr<bool> flag) -> QCoro::Task<> {
    co_await PushTokenService::unregisterPushToken(QString("u1"));
    *flag = true;
  };
  // The task starts at once and runs on without being awaited, which leaves the test free to move
  // the clock.
  run(done);
  // The clock may move only once the request is on its way; otherwise the time would not count
  // against its limit.
  ASSERT_TRUE(backend.waitForRequest("/token/logout"));
  clock.advance(Millis(9900));
  // Gives the event loop real time to deliver a timeout that fired too early.
  QTest::qWait(20);
  EXPECT_FALSE(*done);
  clock.advance(Millis(100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
  EXPECT_FALSE(hasPushToken());
}

// An empty user id stops the call before it touches anything, so the stored token is still there
// for the second half of the test.
TEST_F(PushTokenTest, ForcedLogoutWithoutUserDoesNothing) {
  storePushToken("push-1");
  ASSERT_TRUE(runTask(PushTokenService::deregisterPushTokensForForcedLogout("")));
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(hasPushToken());

  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  ASSERT_TRUE(runTask(PushTokenService::deregisterPushTokensForForcedLogout("u1")));
  const auto log = backend.requestsTo("/token/logout");
  ASSERT_EQ(log.size(), 1);
  // keys() returns the names sorted, so this checks which fields are sent and not their order. No
  // credentials were passed, so none appear.
  EXPECT_EQ(log[0].json().keys(), (QStringList{"deviceId", "platform", "pushToken", "userId"}));
  EXPECT_FALSE(hasPushToken());
}

// Registering sends nothing here; its only visible result is the outcome, which has no value until
// then.
TEST_F(PushTokenTest, RegisteringOnlyRecordsUnsupported) {
  EXPECT_FALSE(pushPermissionOutcome().value().has_value());
  ASSERT_TRUE(runTask(PushTokenService::registerPushToken("u1")));
  EXPECT_EQ(pushPermissionOutcome().value(), PushPermissionOutcome::unsupported);
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(PushTokenTest, PlainCallsRefuseNonHttps) {
  BuildSettings::instance().setOverrides(QJsonObject{{"apiBaseUrl", "http://127.0.0.1:" + QString::number(backend.port())}});
  // Must come after the override, so that the environment is read again with the http address.
  AppEnv::reset();
  storePushToken("push-1");
  ASSERT_TRUE(runTask(PushTokenService::unregisterPushToken(QString("u1"))));
  EXPECT_TRUE(backend.requests().isEmpty());
  // The token is forgotten although no request was sent: local clean-up does not depend on
  // reaching the backend.
  EXPECT_FALSE(hasPushToken());
}

}  // namespace
