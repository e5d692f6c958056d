// The gateway on the wire: request bodies, answers read leniently, and every
// failure turned into the console's one failure type.

#include "support_console_world.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Drives the shared gateway against the fake backend and looks at both sides of the wire: the
// bytes a call sends and the value or failure it gives back. A test queues an answer or leaves it
// to the fake, runs the call to its end, then reads the recorded request or the returned record.
// Failures are not returned; they show up in the world's `thrown`, which the last two tests
// inspect.
class SupportGatewayTest : public SupportConsoleWorld {
protected:
  const HttpSupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared();

  // Turns a task's value into an optional. The wrapper writes into a shared slot that stays empty
  // when the task throws, so callers assert the optional before reading through it.
  template <typename T>
  std::optional<T> run(QCoro::Task<T> task) {
    auto value = std::make_shared<std::optional<T>>();
    // The lambda captures nothing and takes the task and slot as parameters. Parameters are kept
    // in the coroutine frame, while captures would die with the lambda object and leave a
    // suspended body reading freed memory.
    auto body = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> { *out = co_await std::move(t); };
    EXPECT_TRUE(finish(body(std::move(task), value)));
    return *value;
  }
};

TEST_F(SupportGatewayTest, RequestBodiesKeepTheirKeysAndLeaveABlankReasonOut) {
  fake->nextCodes = {"424242"};
  const auto sent = run(gateway.requestAccess(QString("   "), "ai-models", "cust-9"));
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->grantId.isEmpty());
  EXPECT_EQ(sent->expiresInMinutes, 10);
  const auto request = backend.requestsTo("/support/access/request").last();
  // The whole body is compared as text, so an extra key such as an empty "reason" would fail here.
  EXPECT_EQ(request.body, R"({"targetUserId":"cust-9","scope":"ai-models"})");
  (void)run(gateway.requestAccess(QString(" needs help "), "full", "cust-9"));
  EXPECT_EQ(backend.requestsTo("/support/access/request").last().body,
            R"({"targetUserId":"cust-9","scope":"full","reason":"needs help"})");

  const auto grant = run(gateway.verifyAccess("424242", sent->grantId));
  ASSERT_TRUE(grant);
  EXPECT_EQ(backend.requestsTo("/support/access/verify").last().body,
            QByteArray(R"({"grantId":")") + sent->grantId.toUtf8() + R"(","code":"424242"})");
  EXPECT_EQ(grant->id, sent->grantId);
  EXPECT_EQ(grant->targetUserId, "cust-9");
  EXPECT_EQ(grant->scope, "ai-models");
}

TEST_F(SupportGatewayTest, AnswersAreReadLeniently) {
  // A success without data still yields a grant; its id then comes from the "g-sent" argument.
  backend.enqueue("POST", "/support/access/verify", FakeReply::json(QJsonObject{{"success", true}}));
  const auto empty = run(gateway.verifyAccess("1", "g-sent"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->id, "g-sent") << "an answer without an id keeps the one sent";

  // Three items go in and two come out: "b" has neither a target user nor a tenant, and "c" is
  // read through its capitalised keys. Index 1 is therefore "c".
  backend.enqueue("GET", "/support/access/active",
                  FakeReply::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "a"}, {"targetUserId", "u"}},
                                                                   QJsonObject{{"id", "b"}},
                                                                   QJsonObject{{"Id", "c"}, {"TenantRootId", "t"}}}}}));
  const auto grants = run(gateway.activeGrants());
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 2);
  EXPECT_EQ(grants->at(1).id, "c");

  backend.enqueue("POST", "/support/stepup/challenge", FakeReply::json(QJsonObject{{"success", true}}));
  // The answer names no window, so the default of 300 seconds is given.
  EXPECT_EQ(run(gateway.stepUpChallenge()), std::optional<int>(300));
  EXPECT_EQ(backend.requestsTo("/support/stepup/challenge").last().body, QByteArray());

  const auto me = run(gateway.me());
  ASSERT_TRUE(me);
  EXPECT_EQ(me->role, "Agent");
  EXPECT_EQ(me->email, std::optional<QString>("robin@halvix.test"));
}

TEST_F(SupportGatewayTest, EveryFailureArrivesAsOneType) {
  struct Case {
    FakeReply reply;
    // Empty when the failure carries no HTTP status. The 429 row expects that: its message starts
    // with the rate-limit text and the number 429 is not passed on.
    std::optional<int> status;
    std::optional<QString> code;
    const char* messageStart;
    // The two 403 rows differ here: with the code support_grant_required the failure asks for a
    // grant and is not forbidden, without a code it is plainly forbidden.
    bool grant, forbidden;
  } cases[] = {
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}, {"code", "support_grant_required"}}, 403), 403,
       QString("support_grant_required"), "no", true, false},
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "Forbidden"}}, 403), 403, std::nullopt, "Forbidden",
       false, true},
      {FakeReply::json(QJsonObject{{"success", false}}, 429), std::nullopt, std::nullopt, "RateLimitedException(", false,
       false},
  };
  for (Case& c : cases) {
    backend.enqueue("GET", "/support/me", c.reply);
    thrown.reset();
    auto body = [](const HttpSupportConsoleGateway& g) -> QCoro::Task<> { (void)co_await g.me(); };
    ASSERT_TRUE(finish(body(gateway)));
    ASSERT_TRUE(thrown) << c.messageStart;
    EXPECT_EQ(thrown->status(), c.status) << c.messageStart;
    EXPECT_EQ(thrown->code(), c.code);
    EXPECT_TRUE(thrown->message().startsWith(c.messageStart)) << thrown->message().toStdString();
    EXPECT_EQ(thrown->needsGrant(), c.grant);
    EXPECT_EQ(thrown->isForbidden(), c.forbidden);
  }
}

TEST_F(SupportGatewayTest, ATransportFailureHasStatusZero) {
  backend.on("GET", "/support/access/active", FakeReply::never());
  auto body = [](const HttpSupportConsoleGateway& g) -> QCoro::Task<> { (void)co_await g.activeGrants(); };
  ASSERT_TRUE(finish(body(gateway), Millis(500)));
  ASSERT_TRUE(thrown);
  // Zero is a real value here, distinct from the empty status of a rate-limited call.
  EXPECT_EQ(thrown->status(), std::optional<int>(0));
  EXPECT_FALSE(thrown->code());
  EXPECT_EQ(thrown->toString(), "SupportConsoleFailure(0): " + thrown->message());
  // Either wording passes, so the test does not depend on which of the two the client chooses for
  // an unanswered request.
  EXPECT_TRUE(thrown->message() == "Network error" || thrown->message() == "No internet connection")
      << thrown->message().toStdString();
}

}  // namespace
