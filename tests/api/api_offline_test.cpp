// Transport failures: offline copies of authenticated GETs, what they never
// keep, the snack-bar debounce, a server that is down told from a missing
// network, and the sign-out clean-up.

#include "support/fake_network_links.h"
#include "support/test_world.h"

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/services/storage/offline_copy_store.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest/QTest>

#include <limits>
#include <optional>

namespace {

// Offers two ways to lose the server. goOffline swaps the address for one that refuses connections
// and fakes the network links; a FakeReply::never() keeps the address and lets the request time
// out on the fake clock, which is how the tests here reach a kept copy.
class OfflineTest : public ApiWorld {
protected:
  // No network link, and nothing listens on the API's port.
  void goOffline(QList<NetworkLink> present = {NetworkLink::none}) {
    // emplace drops an earlier fake before making the new one, so goOffline may be called
    // repeatedly. Passing a real link such as wifi gives a working network with a dead server.
    links.emplace(std::move(present));
    // Nothing listens on this port: connections are refused.
    QJsonObject values = settings->values();
    values.insert("apiBaseUrl", "https://127.0.0.1:1");
    // Works on a changed copy of the values; `settings` keeps the originals, which goOnline puts
    // back.
    BuildSettings::instance().setOverrides(values);
    AppEnv::reset();
  }
  void goOnline() {
    links.reset();
    BuildSettings::instance().setOverrides(settings->values());
    AppEnv::reset();
  }
  // Holds a value only while the links are faked; emptying it ends the fake.
  std::optional<FakeNetworkLinks> links;
};

TEST_F(OfflineTest, AuthenticatedGetAnswersFromItsLastCopy) {
  signIn();
  backend.on("GET", "/devices", FakeReply::json(QJsonObject{{"success", true}, {"message", "ok"}, {"data", QJsonArray{"d1"}}}));
  ASSERT_TRUE(call("/devices?page=1").response);

  // Same URL, no answer in time.
  backend.on("GET", "/devices", FakeReply::never());
  PendingCall pending(ApiClient::request("/devices?page=1"));
  // The first call was request 1, so a count of 2 means this one has reached the backend. Moving
  // the clock before that could pass the time by before the request waits for its answer.
  ASSERT_TRUE(backend.waitForRequest("/devices", Millis(5000), 2));
  clock.advance(Millis(12000));
  const ApiOutcome& out = pending.wait();
  ASSERT_TRUE(out.response) << out.thrownType << out.message;
  EXPECT_TRUE(out.response->success);
  EXPECT_EQ(out.response->message, "ok");
  // The list comes back under `value`, in the same form the network answer had.
  EXPECT_EQ(out.response->data, (QJsonObject{{"value", QJsonArray{"d1"}}}));
  // An answer from a copy counts as a success for the user: no snack bar and no crash report.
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
  // Each row departs in one respect from an authenticated GET whose copy would be kept: the
  // session, the method, the caller's option, a secret name in the answer, or one nested inside a
  // list.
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
    // Undoes the goOffline of the previous row; without it the first call of this row could not
    // succeed.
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
    // A failure in transport is reported as status 0, not as an absent status.
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.message, "No internet connection");
  }
  for (const QString& key : Preferences::instance().keys()) {
    EXPECT_FALSE(key.contains("lan/credentials")) << key;
    EXPECT_FALSE(key.contains("/ice")) << key;
  }
}

// Every file under `roots` that holds `needle` (UTF-8 or the UTF-16 of the
// store's text form).
QStringList filesHolding(const QStringList& roots, const QString& needle) {
  QStringList out;
  for (const QString& root : roots) {
    // Hidden files and subfolders are searched too, and a root that does not exist simply yields
    // nothing.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QByteArray bytes = f.readAll();
      // Looks for the plain UTF-8 bytes and for the percent-encoded form, as a text kept inside a
      // URL may be written: "a b" would also be found as "a%20b".
      if (bytes.contains(needle.toUtf8()) || bytes.contains(QUrl::toPercentEncoding(needle)))
        out << f.fileName();
    }
  }
  // In no set order, and a file may appear twice when one root lies inside another; the callers
  // test for emptiness.
  return out;
}

TEST_F(OfflineTest, NoAnswerOrUrlWithASecretNameIsKeptAnywhere) {
  const QStringList names{"pass",   "wifiPass",  "wifiPsk", "jwt",   "auth",      "bearer",  "cookie",
                          "session", "sessionId", "otpCode", "pinCode", "signature", "accessKey", "refresh",
                          "recoveryCodes", "access_token", "x-api-key", "lan_psk", "password"};
  signIn();
  // The store's folder and the app's own folders (inside the test's HOME).
  QStringList roots{dir.path()};
  for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation,
                              QStandardPaths::CacheLocation, QStandardPaths::GenericConfigLocation})
    roots << QStandardPaths::writableLocation(location);
  int n = 0;
  for (const QString& name : names) {
    // The closing dash keeps the markers apart: "s3cr3t-1-" does not occur in "s3cr3t-10-", so a
    // hit names the right entry of the list.
    const QString secret = QStringLiteral("s3cr3t-%1-").arg(++n);
    // The secret name sits at the top, inside a list within objects, or inside a string that is
    // itself JSON, such as {"pass":"s3cr3t-1-text"}. The last has no secret key until that string
    // is parsed.
    const std::vector<std::pair<QString, QJsonObject>> forms{
        {"top", QJsonObject{{name, secret + "top"}}},
        {"nested", QJsonObject{{"a", QJsonObject{{"b", QJsonArray{1, QJsonObject{{name, secret + "nested"}}}}}}}},
        {"as JSON text", QJsonObject{{"payload", QString("{\"%1\":\"%2text\"}").arg(name, secret)}}},
    };
    for (const auto& [form, data] : forms) {
      // The length of the form's name tells the paths apart: 3, 6 and 12 characters give /f1/3,
      // /f1/6 and /f1/12 for the first name.
      const QString path = QStringLiteral("/f%1/%2").arg(n).arg(form.size());
      backend.on("GET", path, FakeReply::json(QJsonObject{{"success", true}, {"data", data}}));
      ASSERT_TRUE(call(path).response) << name << " " << form;
    }
    // Here the answer is harmless and the secret stands in the query, so this covers the URL a
    // copy would be filed under.
    const QString path = QStringLiteral("/q%1").arg(n);
    backend.on("GET", path, FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"n", 1}}}}));
    ASSERT_TRUE(call(path + "?" + name + "=" + secret + "query").response) << name;
  }
  // A harmless answer is kept, so the store did write what it was given.
  backend.on("GET", "/plain", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"label", "visible-1"}}}}));
  ASSERT_TRUE(call("/plain").response);
  // The write can land after the call has returned, hence the wait. Without one text that is
  // found, the empty searches below would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !filesHolding(roots, "visible-1").isEmpty(); }, 5000));
  for (int i = 1; i <= n; ++i) {
    const QString secret = QStringLiteral("s3cr3t-%1-").arg(i);
    // `n` was raised before use, so marker 1 belongs to names[0].
    EXPECT_EQ(filesHolding(roots, secret), QStringList{}) << names[i - 1];
  }
}

// A copy answers as the network did, however the answer was written, and a
// secret stays out of the store even where only a parse of the answer finds
// it: escaped in a name, in a text that is JSON behind a blank, beside the data.
TEST_F(OfflineTest, ACopyAnswersAsTheNetworkDidAndKeepsNoHiddenSecret) {
  struct Case {
    const char* name;
    QByteArray body;
    QByteArray contentType;
    // Whether the repeated request must be answered from a copy. When false it has to fail.
    bool kept;
  };
  const std::vector<Case> cases{
      {"a long list", R"({"success":true,"message":"ok","data":[{"id":"a","n":1.5,"on":true,"x":null},{"id":"b"}]})",
       "application/json", true},
      {"a bare list, spaced", " [ {\"id\" : \"a\"} ,\n {\"id\":\"b\"} ] ", "application/json; charset=utf-8", true},
      {"names of every script", "{\"success\":true,\"data\":{\"name\":\"\xd8\xb2\xd9\x87\xd8\xb1\xd8\xa7 \xe6\x9d\x8e\","
                                "\"note\":\"a \\\"quoted\\\" {x}\"}}", "application/json", true},
      {"a Latin-1 body", "{\"success\":true,\"data\":{\"city\":\"Orl\xe9" "ans\"}}", "application/json; charset=iso-8859-1",
       true},
      {"an escaped secret name", R"({"success":true,"data":{"\u0074oken":"s3cr3t-escaped"}})", "application/json", false},
      {"JSON text behind a blank", "{\"success\":true,\"data\":{\"note\":\"\xc2\xa0{\\\"pass\\\":\\\"s3cr3t-blank\\\"}\"}}",
       "application/json", false},
      {"a secret beside the data", R"({"success":true,"token":"s3cr3t-beside","data":{"id":"kept"}})", "application/json",
       true},
  };
  signIn();
  QStringList roots{dir.path()};
  for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation})
    roots << QStandardPaths::writableLocation(location);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A path of its own for each row keeps the request count simple: one online, then one
    // unanswered, so the wait below is for 2.
    const QString path = QStringLiteral("/kept%1").arg(++n);
    backend.on("GET", path, FakeReply::raw(200, c.body, c.contentType));
    const ApiOutcome online = call(path);
    ASSERT_TRUE(online.response) << online.message;
    ASSERT_TRUE(online.response->data);
    // The same request, with no answer in time.
    backend.on("GET", path, FakeReply::never());
    PendingCall pending(ApiClient::request(path));
    ASSERT_TRUE(backend.waitForRequest(path, Millis(5000), 2));
    clock.advance(Millis(12000));
    const ApiOutcome& offline = pending.wait();
    if (!c.kept) {
      EXPECT_FALSE(offline.response);
      continue;
    }
    ASSERT_TRUE(offline.response) << offline.message;
    EXPECT_EQ(offline.response->success, online.response->success);
    EXPECT_EQ(offline.response->message, online.response->message);
    EXPECT_EQ(offline.response->data, online.response->data);
    // Status 0 and an empty body tell a copy from a network answer; success, message and data must
    // be equal.
    EXPECT_EQ(offline.response->status, 0);
    EXPECT_TRUE(offline.response->body.isEmpty());
  }
  // Covers the last row as well, where a copy was kept and must lack the token beside its data.
  for (const char* secret : {"s3cr3t-escaped", "s3cr3t-blank", "s3cr3t-beside"})
    EXPECT_EQ(filesHolding(roots, secret), QStringList{}) << secret;
}

// The copy follows the answer: one that changed (even to the same length)
// replaces it, and one dropped elsewhere is kept again by the next answer,
// however recently the same bytes were kept before.
TEST_F(OfflineTest, TheCopyIsTheLatestAnswerWhateverWasKeptBefore) {
  signIn();
  // "Ada" and "Bob" have three letters each, so the two bodies are equally long and a comparison
  // by size would miss the change.
  const auto answer = [](const char* name) {
    return QByteArray(R"({"success":true,"data":[{"id":"p1","firstName":")") + name + R"("},{"id":"p2"}]})";
  };
  const QString path = QStringLiteral("/people");
  // Counts the requests sent to this path, online ones too, since waitForRequest is given the
  // total. After two online calls the first offline one waits for 3.
  int asked = 0;
  // Returns an empty object when no copy answered, which reads as an empty name and fails the
  // comparison at the call.
  const auto offline = [&]() -> QJsonObject {
    backend.on("GET", path, FakeReply::never());
    PendingCall pending(ApiClient::request(path));
    EXPECT_TRUE(backend.waitForRequest(path, Millis(5000), ++asked));
    clock.advance(Millis(12000));
    const ApiOutcome& out = pending.wait();
    return out.response && out.response->data ? *out.response->data : QJsonObject{};
  };
  const auto online = [&](const char* name) {
    backend.on("GET", path, FakeReply::raw(200, answer(name), "application/json"));
    ++asked;
    ASSERT_TRUE(call(path).response);
  };
  const auto firstName = [](const QJsonObject& data) {
    // A bare list is found under `value`. Missing entries give an empty string here rather than a
    // crash.
    return data.value("value").toArray().at(0).toObject().value("firstName").toString();
  };

  online("Ada");
  // The same answer twice: the repeat must leave a copy that can still be read.
  online("Ada");
  EXPECT_EQ(firstName(offline()), "Ada");
  online("Bob");
  EXPECT_EQ(firstName(offline()), "Bob");

  // Gone from the store (a cleared cache), then the same bytes again.
  ASSERT_TRUE(runTask(AppDataCache::instance().clearCurrentUser()));
  // The bytes equal those kept last, but the copy is gone; skipping the write because nothing
  // changed would leave no copy.
  online("Bob");
  EXPECT_EQ(firstName(offline()), "Bob");

  // Kept long ago: the same bytes move the copy to the back again.
  QString full;
  // The full key carries a prefix before the request's part, so it is found by its ending.
  for (const QString& key : OfflineCopyStore::instance().keysWithPrefix(AppDataCache::prefix))
    if (key.endsWith(path)) full = key;
  ASSERT_FALSE(full.isEmpty());
  clock.advance(Millis(120000));
  online("Bob");
  const QString kept = OfflineCopyStore::instance().read(full).value_or(QString());
  // The kept text starts with "raw", the time in milliseconds and a line break. The fake clock has
  // not moved since the call, so the time must match exactly.
  EXPECT_TRUE(kept.startsWith(QStringLiteral("raw %1\n").arg(Clock::instance().nowMsSinceEpoch()))) << kept.left(40).toStdString();
}

TEST_F(OfflineTest, CopiesStayUnderTheCapDroppingTheOldestReadFirst) {
  signIn();
  // Large enough to outweigh the rest of a copy, so that the four copies are about equal in size.
  const QString big(800, u'x');
  for (const char* p : {"/c1", "/c2", "/c3", "/c4"})
    backend.on("GET", p, FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"blob", big}, {"p", p}}}}));
  const auto kept = [] {
    QStringList out;
    for (const QString& key : OfflineCopyStore::instance().keysWithPrefix(AppDataCache::prefix))
      for (const char* p : {"/c1", "/c2", "/c3", "/c4"})
        if (key.endsWith(p)) out << p;
    out.sort();
    return out;
  };
  ASSERT_TRUE(call("/c1").response);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ApiOfflineCopies::keptBytes() > 0; }, 5000));
  const qint64 one = ApiOfflineCopies::keptBytes();
  QJsonObject values = settings->values();
  // Room for three and a half copies: were one 1000 bytes, the cap would be 3500, so three (3000)
  // fit and a fourth (4000) forces one out.
  values.insert(ApiOfflineCopies::maxBytesSetting, QString::number(one * 3 + one / 2));
  BuildSettings::instance().setOverrides(values);

  // Copies need different read times, otherwise which one is the oldest would be undecided.
  clock.advance(Millis(1000));
  ASSERT_TRUE(call("/c2").response);
  clock.advance(Millis(1000));
  ASSERT_TRUE(call("/c3").response);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept().size() == 3; }, 5000)) << kept().join(",") << " " << ApiOfflineCopies::keptBytes() << " " << one;

  // /c1, the oldest, is read again while the server does not answer.
  clock.advance(Millis(61000));
  backend.on("GET", "/c1", FakeReply::never());
  PendingCall pending(ApiClient::request("/c1"));
  ASSERT_TRUE(backend.waitForRequest("/c1", Millis(5000), 2));
  clock.advance(Millis(12000));
  ASSERT_TRUE(pending.wait().response);
  // Real time for the new read time of /c1 to be stored, as that happens in the background.
  QTest::qWait(50);

  ASSERT_TRUE(call("/c4").response);
  // /c2 goes, not /c1: /c1 was written first but read since, so the last read decides and not the
  // first write.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept() == QStringList{"/c1", "/c3", "/c4"}; }, 5000)) << kept().join(",");
  EXPECT_LE(ApiOfflineCopies::keptBytes(), one * 3 + one / 2);

  // The order and sizes survive a restart of the store.
  OfflineCopyStore reopened(OfflineCopyStore::instance().path());
  EXPECT_EQ(reopened.totalBytes(), ApiOfflineCopies::keptBytes());
  // More than two copies' worth, so the equality above cannot hold merely because both are empty.
  EXPECT_GT(reopened.totalBytes(), 2 * one);
}

TEST_F(OfflineTest, ACopyWithAStrayReadTimeIsServedAndMovesToTheBack) {
  signIn();
  const QString key = ApiOfflineCopies::keyFor("u1", QUrl("https://api.example/stray"));
  const QString full = runTask(AppDataCache::instance().fullKey(key)).value_or(QString());
  ASSERT_FALSE(full.isEmpty());
  // A copy in another form than the "raw" one: a single JSON object that carries its read time as
  // `usedAt`. Reading must accept it too.
  const QString stored = QStringLiteral(R"({"data":{"n":1},"message":"m","success":true,"usedAt":%1})");
  // The lowest 64-bit value is the hard case: subtracting it from the current time does not fit
  // into a qint64, so an age computed that way would overflow.
  ASSERT_TRUE(OfflineCopyStore::instance().write(full, stored.arg(std::numeric_limits<qint64>::min()), 0));
  const auto copy = runTask(ApiOfflineCopies::read(key));
  // Two layers: the outer optional is runTask's, the inner one says whether a copy was found.
  ASSERT_TRUE(copy && *copy);
  EXPECT_EQ((*copy)->message, "m");
  const QString touched = QStringLiteral("\"usedAt\":%1").arg(Clock::instance().nowMsSinceEpoch());
  // The read time is rewritten after the answer was given, so the store is polled until the
  // current time shows up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return OfflineCopyStore::instance().read(full).value_or("").contains(touched); }, 5000))
      << OfflineCopyStore::instance().read(full).value_or("").toStdString();
}

TEST_F(OfflineTest, OneSnackBarPerSixSecondsAndNoneInTheGrace) {
  goOffline();
  ApiRequestOptions options;
  options.authenticated = false;
  // The fake clock stands still during the loop, so all ten failures fall into one six-second
  // window and give one message.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(call("/x", options).message, "No internet connection");
  EXPECT_EQ(messages, QStringList{"No internet connection"});
  EXPECT_TRUE(crashes->at("api.transport").isEmpty()) << "no connection is expected noise, not a crash report";

  // Ends the window first, so that the silence that follows is due to the grace and not to the
  // debounce.
  clock.advance(Millis(6000));
  ApiClient::beginColdStartGrace();
  call("/x", options);
  EXPECT_EQ(messages.size(), 1);
  ApiClient::endColdStartGrace();
  // The grace is over, so now the app being in the background is what keeps the message back.
  ApiClient::setForegroundCheck([] { return false; });
  call("/x", options);
  EXPECT_EQ(messages.size(), 1);
  ApiClient::setForegroundCheck([] { return true; });
  call("/x", options);
  // The clock has not moved since the window ended, so the message appears only because the two
  // muted failures did not open a new one.
  EXPECT_EQ(messages.size(), 2);
}

TEST_F(OfflineTest, AServerThatRefusesOnAWorkingNetworkIsNotAMissingNetwork) {
  // Same refused connection as before, but with a link present: the links, not the error, decide
  // the wording.
  goOffline({NetworkLink::wifi});
  ApiRequestOptions options;
  options.authenticated = false;
  const ApiOutcome out = call("/x", options);
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.message, "No internet connection");
  EXPECT_EQ(messages, QStringList{"Couldn't reach the server — please try again"});
}

TEST_F(OfflineTest, SignOutDropsTheUsersCopies) {
  signIn("u1", "access-1", "refresh-1");
  backend.on("GET", "/devices", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"n", 1}}}}));
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  ASSERT_TRUE(call("/devices").response);
  // A copy planted for another user, whose id follows the common prefix in the key.
  OfflineCopyStore::instance().write("halvix:app_cache:u2:resp:u2:https://x/devices", "{}", 0);
  Preferences::instance().setString("unrelated", "kept");

  // The clean-up is reached through this call for u1; no other step here removes copies.
  ASSERT_TRUE(runTask(PushTokenService::unregisterPushToken(QString("u1"))));
  goOffline();
  EXPECT_EQ(call("/devices").message, "No internet connection");
  EXPECT_TRUE(OfflineCopyStore::instance().contains("halvix:app_cache:u2:resp:u2:https://x/devices"));
  // Checked by the key prefix of u1, next to the planted copy and the unrelated preference, which
  // must both outlast the clean-up.
  EXPECT_TRUE(OfflineCopyStore::instance().keysWithPrefix("halvix:app_cache:u1:").isEmpty());
  EXPECT_TRUE(Preferences::instance().contains("unrelated"));
}

}  // namespace
