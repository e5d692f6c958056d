// The subscription client over TLS: the nine calls with and without an
// audience and their bodies, the lenient readers, the refusal codes, and
// that changes are never retried on their own.

#include "subscription_world.h"

#include "core/runtime/async.h"
#include "features/billing/data/subscription_lifecycle.h"

#include <QUrlQuery>

#include <functional>
#include <vector>

namespace {

// Adds nothing to SubscriptionWorld but a suite name: the signed-in user, the backend and the
// reply helpers are inherited, and each test sets up the subscription answers it needs itself.
class SubscriptionLifecycleTest : public SubscriptionWorld {};

// One row of the request table. run takes the audience as its argument, so the same row can be
// sent with and without one; the other fields are what the recorded request must show.
struct Call {
  const char* name;
  std::function<void(std::optional<QString>)> run;
  const char* method;
  const char* path;
  QStringList bodyKeys;
};

// Runs a task to its end and drops the result. The nine calls return different types, and dropping
// them here lets every row fit the one std::function signature.
template <typename T>
void callAndWait(QCoro::Task<T> task) {
  (void)runTask(std::move(task));
}

// The expected method, path and body keys of each call. Body keys are listed in the order they
// must be sent: planKey stands before periodMonths, which a QJsonObject, sorted by key, could not
// produce. Note that cancel takes the audience last while the other calls take it first, and that
// change and cancelScheduledChange share a path and differ in method.
std::vector<Call> nineCalls() {
  using Api = SubscriptionLifecycleApi;
  return {
      {"getState", [](std::optional<QString> a) { callAndWait(Api::getState(a)); }, "GET", "/Billing/subscription", {}},
      {"previewChange", [](std::optional<QString> a) { callAndWait(Api::previewChange(a, "GBP", 12, "pro")); }, "POST",
       "/Billing/subscription/change/preview", {"currency", "planKey", "periodMonths"}},
      {"change", [](std::optional<QString> a) { callAndWait(Api::change(a, "GBP", 1, "pro")); }, "POST",
       "/Billing/subscription/change", {"currency", "planKey", "periodMonths"}},
      {"previewRenew", [](std::optional<QString> a) { callAndWait(Api::previewRenew(a, "GBP")); }, "POST",
       "/Billing/subscription/renew/preview", {"currency", "periodMonths"}},
      {"setRenewPolicy", [](std::optional<QString> a) { callAndWait(Api::setRenewPolicy(a, true, "any", 20)); }, "POST",
       "/Billing/subscription/renew-policy", {"autoRenew", "policy", "thresholdPercent"}},
      {"resume", [](std::optional<QString> a) { callAndWait(Api::resume(a)); }, "POST", "/Billing/subscription/resume", {}},
      {"previewCancel", [](std::optional<QString> a) { callAndWait(Api::previewCancel(a, true)); }, "POST",
       "/Billing/subscription/cancel/preview", {"immediate"}},
      {"cancel", [](std::optional<QString> a) { callAndWait(Api::cancel(false, a)); }, "POST",
       "/Billing/subscription/cancel", {"immediate"}},
      {"cancelScheduledChange", [](std::optional<QString> a) { callAndWait(Api::cancelScheduledChange(a)); }, "DELETE",
       "/Billing/subscription/change", {}},
  };
}

TEST_F(SubscriptionLifecycleTest, NineCallsWithAndWithoutAudience) {
  for (const Call& call : nineCalls()) {
    for (const std::optional<QString>& audience : {std::optional<QString>(), std::optional<QString>("company")}) {
      SCOPED_TRACE(std::string(call.name) + (audience ? " company" : " none"));
      // Without this the count below would include earlier passes, and for the shared change path
      // also the requests of another row.
      backend.clearLog();
      backend.enqueue(call.method, call.path, ok(QJsonObject{{"x", 1}}));
      call.run(audience);
      const QList<RecordedRequest> sent = backend.requestsTo(call.path);
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent[0].method, call.method);
      const QUrlQuery& query = sent[0].query;
      // queryItemValue gives an empty string for a missing item as well, so the next check is
      // needed to tell "no audience parameter" from "an empty one".
      EXPECT_EQ(query.queryItemValue("audience"), audience.value_or(QString()));
      EXPECT_EQ(query.hasQueryItem("audience"), audience.has_value());
      // Compares order as well as names. bodyKeys returns an empty list for a body that is absent
      // or not an object, so the rows with {} accept a request without a body as well as an empty
      // object.
      EXPECT_EQ(bodyKeys(sent[0]), call.bodyKeys);
    }
  }
  // The loop looked at key names; from here the values are checked. This comparison goes through
  // QJsonObject and so ignores order. value(0) yields a default request if nothing was sent, which
  // fails the comparison instead of reading out of range.
  backend.clearLog();
  backend.enqueue("POST", "/Billing/subscription/change/preview", ok(QJsonObject{{"netMinor", 1}}));
  (void)runTask(SubscriptionLifecycleApi::previewChange(std::nullopt, "GBP", 12, "pro"));
  const QJsonObject body = backend.requestsTo("/Billing/subscription/change/preview").value(0).json();
  EXPECT_EQ(body, (QJsonObject{{"currency", "GBP"}, {"planKey", "pro"}, {"periodMonths", 12}}));
  backend.clearLog();
  // No period is passed to previewRenew, yet the key must still go out, with 0 as its value.
  backend.enqueue("POST", "/Billing/subscription/renew/preview", ok());
  (void)runTask(SubscriptionLifecycleApi::previewRenew(std::nullopt, "GBP"));
  EXPECT_EQ(backend.requestsTo("/Billing/subscription/renew/preview").value(0).json(),
            (QJsonObject{{"currency", "GBP"}, {"periodMonths", 0}}));
}

TEST_F(SubscriptionLifecycleTest, ReadersAreLenientAndSafe) {
  // Feeds the reader wrongly typed and oversized values on purpose. Flags arrive as text ("1",
  // "TRUE"), numbers as text or fractions, and two amounts lie far outside the qint64 range.
  const SubscriptionState s = SubscriptionState::fromJson(QJsonObject{
      {"PlanKey", "pro"}, {"active", "1"}, {"autoRenew", "TRUE"}, {"canRenew", "yes"},
      {"renewThresholdPercent", 12.9}, {"allowanceCredits", "12.9"}, {"allowanceUsed", 1e300},
      {"allowanceRemaining", -1e300}, {"purchasedCredits", "42"}, {"currencyISO", ""},
      {"expiresAt", "2026-03-07T10:00:00Z"}, {"pendingPlanKey", ""}});
  EXPECT_EQ(s.planKey, "pro");
  EXPECT_TRUE(s.active);
  EXPECT_TRUE(s.autoRenew);
  EXPECT_FALSE(s.canRenew) << "yes is not a boolean";
  // A JSON number loses its fraction, 12.9 becoming 12, while the same digits as text give 0 in
  // the next check.
  EXPECT_EQ(s.renewThresholdPercent, 12);
  EXPECT_EQ(s.allowanceCredits, 0) << "a decimal text is no whole number";
  // 1e300 does not fit a qint64, and converting it directly would be undefined in C++, so the
  // reader must clamp to the nearest limit; the negative amount clamps to the minimum in the same
  // way.
  EXPECT_EQ(s.allowanceUsed, std::numeric_limits<qint64>::max());
  EXPECT_EQ(s.allowanceRemaining, std::numeric_limits<qint64>::min());
  EXPECT_EQ(s.purchasedCredits, 42);
  EXPECT_FALSE(s.currencyISO);
  // Neither status nor renewPolicy is in the input, so these two are the reader's defaults.
  EXPECT_EQ(s.status, "none");
  EXPECT_EQ(s.renewPolicy, "any");
  ASSERT_TRUE(s.expiresAt);
  EXPECT_EQ(s.expiresAt->toUTC(), QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC));
  EXPECT_FALSE(s.hasPendingChange());
  // Both spellings of the key are accepted, but the camel-case one wins when both are present.
  EXPECT_EQ(SubscriptionState::fromJson(QJsonObject{{"planKey", "a"}, {"PlanKey", "b"}}).planKey, "a");

  // Entries of a list are turned into text, so the number 2 becomes "2". A value that is not a
  // list at all gives an empty list, as the last check of this test shows.
  const PlanChangeQuote q = PlanChangeQuote::fromJson(QJsonObject{{"limitChanges", QJsonArray{"a", 2}}, {"timing", "period_end"}});
  EXPECT_EQ(q.limitChanges, (QStringList{"a", "2"}));
  EXPECT_EQ(q.currencyISO, "GBP");
  EXPECT_TRUE(q.isScheduled());
  EXPECT_FALSE(q.isDowngrade());
  EXPECT_TRUE(CancellationQuote::fromJson(QJsonObject{{"limitChanges", "a"}}).limitChanges.isEmpty());
}

TEST_F(SubscriptionLifecycleTest, PreviewsAreNoneOnEmptyOrFailedAnswers) {
  backend.enqueue("POST", "/Billing/subscription/cancel/preview", ok(QJsonObject{}));
  // The outer value() unwraps what runTask returns; the optional inside it is the quote. An empty
  // object and a 500 both end as no quote, so a caller cannot tell them apart here.
  EXPECT_FALSE(runTask(SubscriptionLifecycleApi::previewCancel(std::nullopt, false)).value());
  backend.enqueue("POST", "/Billing/subscription/cancel/preview", failure("nope", 500));
  EXPECT_FALSE(runTask(SubscriptionLifecycleApi::previewCancel(std::nullopt, false)).value());
  // One field is enough to count as an answer, and a day count sent as the text "3" is read as the
  // number 3.
  backend.enqueue("POST", "/Billing/subscription/cancel/preview",
                  ok(QJsonObject{{"paidDaysRemaining", "3"}, {"discardsPendingChange", true}, {"pendingPlanKey", "normal"}}));
  const auto quote = runTask(SubscriptionLifecycleApi::previewCancel(std::nullopt, false)).value();
  ASSERT_TRUE(quote);
  EXPECT_EQ(quote->paidDaysRemaining, 3);
  EXPECT_EQ(quote->pendingPlanKey, "normal");
}

TEST_F(SubscriptionLifecycleTest, ChangesReportTheirOutcomeAndAreSentOnce) {
  backend.enqueue("POST", "/Billing/subscription/change",
                  ok(QJsonObject{{"message", "Done"}, {"code", ""}, {"clientSecret", "cs_1"}}));
  LifecycleResult r = runTask(SubscriptionLifecycleApi::change(std::nullopt, "GBP", 1, "pro")).value();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Done");
  EXPECT_FALSE(r.code);
  EXPECT_EQ(r.clientSecret, "cs_1");

  backend.clearLog();
  // Set with on instead of enqueue, so a repeated request would meet the same refusal again. The
  // mixed-case message must still map to a code, while the text itself is passed on unchanged.
  backend.on("POST", "/Billing/subscription/change", failure("Please Top Up Your Wallet first", 400));
  r = runTask(SubscriptionLifecycleApi::change(std::nullopt, "GBP", 1, "pro")).value();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Please Top Up Your Wallet first");
  EXPECT_EQ(r.code, "insufficient_funds");
  EXPECT_FALSE(r.clientSecret);

  // A 503 is the kind of answer a client might try again; the request count below proves that this
  // one does not.
  backend.on("POST", "/Billing/subscription/resume", failure("Server melted", 503));
  r = runTask(SubscriptionLifecycleApi::resume(std::nullopt)).value();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(backend.requestsTo("/Billing/subscription/resume").size(), 1) << "a change is never retried on its own";

  // The same words give use_renew in codeFromMessage, so the empty code below shows that this call
  // does not consult that mapping.
  backend.on("DELETE", "/Billing/subscription/change", failure("Already on this plan", 409));
  r = runTask(SubscriptionLifecycleApi::cancelScheduledChange(std::nullopt)).value();
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.code) << "withdrawing a change reads no code";
}

// The mapping looks for phrases inside the message, ignoring case, and the first rule that matches
// decides. "insufficient, and already on this plan" fits two rules and must give
// insufficient_funds, so reordering the rules breaks that row. Unknown wording gives no code.
TEST(SubscriptionCodeTest, MessagesMapToCodesInOrder) {
  const std::vector<std::pair<const char*, std::optional<QString>>> cases = {
      {"Insufficient balance", QStringLiteral("insufficient_funds")},
      {"please TOP UP YOUR WALLET", QStringLiteral("insufficient_funds")},
      {"You are already on this plan", QStringLiteral("use_renew")},
      {"insufficient, and already on this plan", QStringLiteral("insufficient_funds")},
      {"That would leave you with none", QStringLiteral("would_strip_allowance")},
      {"Used more than the new allowance", QStringLiteral("would_strip_allowance")},
      {"It is already set to end", QStringLiteral("already_cancelled")},
      {"Something else", std::nullopt},
  };
  for (const auto& [message, code] : cases) EXPECT_EQ(SubscriptionLifecycleApi::codeFromMessage(message), code) << message;
}

}  // namespace
