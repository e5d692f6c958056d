// Transport failures: offline copies of authenticated GETs, what they never
// keep, the snack-bar debounce and the sign-out clean-up.

#include "support/test_world.h"

#include "core/shared/services/push/push_token_service.h"

namespace {

class OfflineTest : public ApiWorld {
protected:
  void goOffline() {
    // Nothing listens on this port: connections are refused.
    QJsonObject values = settings->values();
    values.insert("apiBaseUrl", "https://127.0.0.1:1");
    BuildSettings::instance().setOverrides(values);
    AppEnv::reset();
  }
  void goOnline() {
    BuildSettings::instance().setOverrides(settings->values());
    AppEnv::reset();
  }
};

TEST_F(OfflineTest, AuthenticatedGetAnswersFromItsLastCopy) {
  signIn();
  backend.on("GET", "/devices", FakeReply::json(QJsonObject{{"success", true}, {"message", "ok"}, {"data", QJsonArray{"d1"}}}));
  ASSERT_TRUE(call("/devices?page=1").response);

  // Same URL, no answer in time.
  backend.on("GET", "/devices", FakeReply::never());
  PendingCall pending(ApiClient::request("/devices?page=1"));
  ASSERT_TRUE(backend.waitForRequest("/devices", Millis(5000), 2));
  clock.advance(Millis(12000));
  const ApiOutcome& out = pending.wait();
  ASSERT_TRUE(out.response) << out.thrownType << out.message;
  EXPECT_TRUE(out.response->success);
  EXPECT_EQ(out.response->message, "ok");
  EXPECT_EQ(out.response->data, (QJsonObject{{"value", QJsonArray{"d1"}}}));
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(crashes->at("api.transport").isEmpty());
}

TEST_F(OfflineTest, WhatHasNoCopyFails) {
  struct Case {
    const char* name;
    QString path;
    QString method;
    bool authenticated;
    bool cacheOffline;
    QJsonObject answer;
  };
  const std::vector<Case> cases{
      {"unauthenticated GET", "/public", "GET", false, true, QJsonObject{{"a", 1}}},
      {"POST", "/devices", "POST", true, true, QJsonObject{{"a", 1}}},
      {"caller switched copies off", "/profile", "GET", true, false, QJsonObject{{"a", 1}}},
      {"answer carrying a key", "/lan/credentials", "GET", true, true, QJsonObject{{"id", "lan-1"}, {"key", "psk"}}},
      {"answer carrying a nested token", "/ice", "GET", true, true,
       QJsonObject{{"servers", QJsonArray{QJsonObject{{"turnToken", "t"}}}}}},
  };
  signIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    goOnline();
    backend.on(c.method, c.path, FakeReply::json(c.answer));
    ApiRequestOptions options;
    options.method = c.method;
    options.authenticated = c.authenticated;
    options.cacheOffline = c.cacheOffline;
    ASSERT_TRUE(call(c.path, options).response);
    goOffline();
    const ApiOutcome out = call(c.path, options);
    EXPECT_EQ(out.thrownType, "ApiException");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.message, "No internet connection");
  }
  for (const QString& key : Preferences::instance().keys()) {
    EXPECT_FALSE(key.contains("lan/credentials")) << key;
    EXPECT_FALSE(key.contains("/ice")) << key;
  }
}

TEST_F(OfflineTest, OneSnackBarPerSixSecondsAndNoneInTheGrace) {
  goOffline();
  ApiRequestOptions options;
  options.authenticated = false;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(call("/x", options).message, "No internet connection");
  EXPECT_EQ(messages, QStringList{"No internet connection"});
  EXPECT_TRUE(crashes->at("api.transport").isEmpty()) << "no connection is expected noise, not a crash report";

  clock.advance(Millis(6000));
  ApiClient::beginColdStartGrace();
  call("/x", options);
  EXPECT_EQ(messages.size(), 1);
  ApiClient::endColdStartGrace();
  ApiClient::isAppInForeground = [] { return false; };
  call("/x", options);
  EXPECT_EQ(messages.size(), 1);
  ApiClient::isAppInForeground = [] { return true; };
  call("/x", options);
  EXPECT_EQ(messages.size(), 2);
}

TEST_F(OfflineTest, SignOutDropsTheUsersCopies) {
  signIn("u1", "access-1", "refresh-1");
  backend.on("GET", "/devices", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"n", 1}}}}));
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  ASSERT_TRUE(call("/devices").response);
  Preferences::instance().setString("halvix:app_cache:u2:resp:u2:https://x/devices", "{}");
  Preferences::instance().setString("unrelated", "kept");

  ASSERT_TRUE(runTask(PushTokenService::unregisterPushToken(QString("u1"))));
  goOffline();
  EXPECT_EQ(call("/devices").message, "No internet connection");
  EXPECT_TRUE(Preferences::instance().contains("halvix:app_cache:u2:resp:u2:https://x/devices"));
  EXPECT_TRUE(Preferences::instance().contains("unrelated"));
}

}  // namespace
