// The LAN credential: fetched over the pinned client, kept per user, and
// never carried over to the next account.

#include "lan_world.h"

#include "core/app_root/account_session.h"
#include "core/services/session/session_lifecycle.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <vector>

namespace {

// Uses the lower-case field names pskId and psk, while the first test answers with PskId and Psk,
// so between them both spellings are read.
FakeReply lanKeyAnswer(const QString& id, const QString& psk) {
  return FakeReply::json(QJsonObject{{"pskId", id}, {"psk", psk}});
}

}  // namespace

using LanCredentialsTest = LanWorld;

TEST_F(LanCredentialsTest, RefreshKeepsTheKeyUnderTheUsersOwnEntries) {
  backend.on("GET", "/account/lan-key", FakeReply::json(QJsonObject{{"PskId", "kid-9"}, {"Psk", lanTestKey}}));
  ASSERT_TRUE(runTask(LanCredentials::instance().refreshFromCloud()));

  EXPECT_EQ(credential(), (LanCredential{"kid-9", lanTestKey}));
  const auto sent = backend.requestsTo("/account/lan-key");
  ASSERT_EQ(sent.size(), 1);
  // The request has to carry the access token of the signed-in user, since the answer is then
  // stored under that user's entries.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
  const auto stored = store->contents();
  EXPECT_EQ(stored.value(lanPskIdKey("u1")), "kid-9");
  EXPECT_EQ(stored.value(lanPskKey("u1")), lanTestKey);
  EXPECT_FALSE(stored.contains("lan_psk")) << "no key shared by every account";
  EXPECT_FALSE(stored.contains("lan_psk_id"));

  // A restarted app reads it back from storage.
  AccountSession::current().destroy<LanCredentials>();  // read again from the secure storage
  EXPECT_EQ(credential(), (LanCredential{"kid-9", lanTestKey}));
}

// None of these replies makes the refresh fail. The task still completes, and the earlier key
// stays both in memory and in storage.
TEST_F(LanCredentialsTest, AnAnswerWithoutBothPartsLeavesTheHeldKey) {
  storeCredential("u1", "kid-old", lanTestKey);
  // The loop below dereferences credential() without a check, so a key has to be held before it
  // starts.
  ASSERT_TRUE(credential());
  struct Case {
    const char* what;
    FakeReply reply;
  };
  // The 201 reply has an id and a key, and still the held credential stays, so having both parts
  // is not enough.
  const std::vector<Case> cases = {
      {"201", FakeReply::json(QJsonObject{{"pskId", "kid-new"}, {"psk", "bmV3"}}, 201)},
      {"only the id", FakeReply::json(QJsonObject{{"pskId", "kid-new"}})},
      {"empty key", lanKeyAnswer("kid-new", "")},
      {"not JSON", FakeReply::raw(200, "kid-new:bmV3", "text/plain")},
      {"server error", FakeReply::raw(500)},
  };
  for (const Case& c : cases) {
    backend.on("GET", "/account/lan-key", c.reply);
    ASSERT_TRUE(runTask(LanCredentials::instance().refreshFromCloud())) << c.what;
    EXPECT_EQ(credential()->id, "kid-old") << c.what;
    EXPECT_EQ(store->contents().value(lanPskIdKey("u1")), "kid-old") << c.what;
  }
}

TEST_F(LanCredentialsTest, ASlowAnswerIsGivenUpAfterSixSeconds) {
  backend.on("GET", "/account/lan-key", lanKeyAnswer("kid-late", lanTestKey).after(Millis(7000)));
  auto refresh = startVoid(LanCredentials::instance().refreshFromCloud());
  // The request must be out before the fake clock moves, since time advanced earlier would not
  // count for a timer that has yet to start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo("/account/lan-key").isEmpty(); }, 5000));
  clock.advance(LanCredentials::fetchTimeout);
  ASSERT_TRUE(QTest::qWaitFor([&] { return refresh.done(); }, 5000));
  // With the six seconds already advanced this makes 8000 ms, past the 7000 ms at which the reply
  // is due. The short real wait lets the event loop deliver it, so the check below also covers an
  // answer that comes after the timeout.
  clock.advance(Millis(2000));
  QTest::qWait(50);
  EXPECT_FALSE(credential());
}

TEST_F(LanCredentialsTest, TheNextAccountSignsNothingWithThePreviousKey) {
  backend.on("GET", "/account/lan-key", lanKeyAnswer("kid-u1", lanTestKey));
  ASSERT_TRUE(runTask(LanCredentials::instance().refreshFromCloud()));
  // value_or flattens two layers, the result of running the task and the optional header inside
  // it, so a true value means that the task finished and gave a header.
  ASSERT_TRUE(runTask(LanCallAuth::signHeader("{}", "POST", "/x")).value_or(std::nullopt));

  // Switch to an account that has no key yet: nothing is signed.
  signIn("u2", "access-2");
  EXPECT_FALSE(LanCredentials::instance().holdsCredential());
  EXPECT_FALSE(credential());
  EXPECT_FALSE(runTask(LanCallAuth::signHeader("{}", "POST", "/x")).value_or(std::nullopt));
  // Signed by hand with u1's key, a new nonce and the current time, so neither age nor reuse can
  // be why u2 refuses it.
  const QString u1Signed = LanAuth::sign("{}", "POST", LanAuth::newNonce(), "/x", lanTestKey, "kid-u1",
                                         LanAuth::nowSeconds());
  EXPECT_FALSE(verify("{}", u1Signed, "POST", "/x")) << "u2 accepts u1's traffic";

  // With its own key, u2 signs with that one.
  storeCredential("u2", "kid-u2", QString::fromLatin1(QByteArray(32, 2).toBase64()));
  const auto u2Signed = runTask(LanCallAuth::signHeader("{}", "POST", "/x")).value_or(std::nullopt);
  ASSERT_TRUE(u2Signed);
  // The header begins with the key id and a colon, which shows which account's key signed it.
  EXPECT_TRUE(u2Signed->startsWith("kid-u2:"));

  // Signed out: no key at all, and u1's own stays for u1's next sign-in.
  ASSERT_TRUE(runTask(AuthStorage::clear()));
  EXPECT_FALSE(LanCredentials::instance().holdsCredential());
  EXPECT_FALSE(credential());
  // Entries are kept per user id, so clearing the sign-in leaves u1's in place and they are found
  // again here.
  signIn("u1");
  EXPECT_EQ(credential()->id, "kid-u1");
}

TEST_F(LanCredentialsTest, AKeyThatArrivesAfterASwitchIsKeptForNobody) {
  backend.on("GET", "/account/lan-key", lanKeyAnswer("kid-u1", lanTestKey).after(Millis(1000)));
  auto refresh = startVoid(LanCredentials::instance().refreshFromCloud());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo("/account/lan-key").isEmpty(); }, 5000));
  // The switch comes after the request has left and before its reply is due at 1000 ms, so the
  // fetch begins for u1 and ends while u2 is signed in.
  signIn("u2", "access-2");
  clock.advance(Millis(1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return refresh.done(); }, 5000));
  EXPECT_FALSE(credential());
  // An empty credential() alone would not show that u1's key was kept out of storage under u2's
  // name.
  EXPECT_FALSE(store->contents().contains(lanPskKey("u2")));
}
