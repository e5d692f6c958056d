// Token limits fetched from the backend and kept, the limit checks on the
// ledger, and the gate that decides what a turn does once the own limit is
// reached, over the TLS fake backend.

#include "usage_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_usage_api.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/services/ai_shared_availability.h"
#include "features/ai_usage/services/ai_usage_accountant.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

using LimitsTest = UsageWorld;

// Mixes good and bad values on purpose. For self only the weekly 50000 survives, as 0 and -3
// become null. The user a comes twice: the later entry replaces the earlier one whole, so the
// 1500.9 and the name Ann are gone and only the monthly 9 is left, in the first entry's place.
QJsonObject limitsAnswer() {
  return QJsonObject{
      {"self", QJsonObject{{"weeklyTokenLimit", 50000}, {"monthlyTokenLimit", 0}, {"fiveHourTokenLimit", -3}}},
      {"users", QJsonArray{QJsonObject{{"targetUserId", "a"}, {"targetName", "Ann"}, {"fiveHourTokenLimit", 1500.9}},
                           QJsonObject{{"targetUserId", "b"}, {"weeklyTokenLimit", "1500"}},
                           QJsonObject{{"fiveHourTokenLimit", 5}},  // no user: not the own limit
                           "junk",
                           QJsonObject{{"targetUserId", "a"}, {"monthlyTokenLimit", 9}}}}};
}

TEST_F(LimitsTest, RefreshKeepsExactlyTheAnswerAndAFailureKeepsTheLast) {
  backend.on("GET", "/AiUsage/limits", ok(limitsAnswer()));
  AiLimitStore& store = AiLimitStore::instance();
  const std::optional<AiLimitsResult> result = taskResult(store.refresh());
  ASSERT_TRUE(result);
  // Three of the five entries in `users` are in the result, while the kept text below names just
  // two users besides self.
  EXPECT_EQ(result->userLimits.size(), 3);

  // The kept value is compared as text, so the order of users, the order of fields and the
  // explicit nulls all count. A user whose limits were all unusable, such as b, still keeps an
  // entry.
  const QString expected = QStringLiteral(
      R"([{"targetUserId":"self","targetName":null,"monthlyTokenLimit":null,"weeklyTokenLimit":50000,"fiveHourTokenLimit":null},)"
      R"({"targetUserId":"a","targetName":null,"monthlyTokenLimit":9,"weeklyTokenLimit":null,"fiveHourTokenLimit":null},)"
      R"({"targetUserId":"b","targetName":null,"monthlyTokenLimit":null,"weeklyTokenLimit":null,"fiveHourTokenLimit":null}])");
  EXPECT_EQ(Preferences::instance().getString(store.storageKey()), expected);
  // The key ends in the user id, so two accounts on one computer do not read each other's limits.
  EXPECT_TRUE(store.storageKey().endsWith(QLatin1String(":u1")));
  ASSERT_TRUE(store.limitFor("self"));
  EXPECT_EQ(store.limitFor("self")->weeklyTokenLimit, 50000);

  // 1500.9 is 1500, a text is no limit.
  backend.on("GET", "/AiUsage/limits",
             ok(QJsonObject{{"users", QJsonArray{QJsonObject{{"targetUserId", "a"}, {"fiveHourTokenLimit", 1500.9}},
                                                 QJsonObject{{"targetUserId", "b"}, {"weeklyTokenLimit", "1500"}}}}}));
  ASSERT_TRUE(taskResult(store.refresh()));
  // A successful answer replaces the whole list instead of being merged into it. This one has no
  // self entry, so the weekly 50000 from the first answer is gone.
  EXPECT_FALSE(store.limitFor("self"));
  EXPECT_EQ(store.limitFor("a")->fiveHourTokenLimit, 1500);
  EXPECT_FALSE(store.limitFor("b")->hasAnyWindow());
  // Taken before the failing refresh. Had nothing been stored, this would be an empty string, and
  // the comparison below would fail because an empty optional does not equal a string.
  const QString kept = Preferences::instance().getString(store.storageKey()).value_or(QString());

  backend.on("GET", "/AiUsage/limits", down());
  EXPECT_FALSE(taskResult(store.refresh()));
  EXPECT_EQ(store.limitFor("a")->fiveHourTokenLimit, 1500);
  EXPECT_EQ(Preferences::instance().getString(store.storageKey()), kept);
  // A new store of the same user reads the kept limits.
  AiLimitStore cold(Preferences::instance(), "u1");
  // Equal lists show that what is written to the preferences can be read back without loss, which
  // a start without a connection depends on.
  EXPECT_EQ(cold.all(), store.all());

  // A success without data is an answer too and means no limits. It must clear the list, unlike
  // the failed request above, which leaves it alone.
  backend.on("GET", "/AiUsage/limits", FakeReply::json(QJsonObject{{"success", true}}));
  ASSERT_TRUE(taskResult(store.refresh()));
  EXPECT_TRUE(store.all().isEmpty());
}

TEST_F(LimitsTest, SetAndClearSendTheirRequestsInOrder) {
  backend.on("PUT", "/AiUsage/limits", ok(QJsonValue()));
  backend.on("DELETE", "/AiUsage/limits/*", ok(QJsonValue()));
  // The middle number is the weekly limit. Windows without a value are sent as null, not left out
  // of the body.
  EXPECT_TRUE(taskResult(AiUsageApi::setLimit("a", std::nullopt, 7000, std::nullopt)));
  const auto put = backend.requestsTo("/AiUsage/limits");
  ASSERT_EQ(put.size(), 1);
  EXPECT_EQ(put[0].body, R"({"targetUserId":"a","monthlyTokenLimit":null,"weeklyTokenLimit":7000,"fiveHourTokenLimit":null})");

  EXPECT_TRUE(taskResult(AiUsageApi::clearLimit("self")));
  // The id has to stay one path segment. Slash, question mark and hash are escaped to %2F, %3F and
  // %23; unescaped, the id would change the path or be cut off at the query.
  EXPECT_TRUE(taskResult(AiUsageApi::clearLimit("a/../b?x#y")));
  const QList<RecordedRequest> all = backend.requests();
  // Guards the index `size() - 2` below, which would be out of range on a shorter log.
  ASSERT_GE(all.size(), 3);
  EXPECT_EQ(all[all.size() - 2].path, "/AiUsage/limits/self");
  EXPECT_EQ(all.last().method, "DELETE");
  EXPECT_EQ(all.last().path, "/AiUsage/limits/a%2F..%2Fb%3Fx%23y");
  const qsizetype before = backend.requests().size();
  // An empty id is refused before anything is sent, as the unchanged request count shows. Its path
  // would otherwise end right after `limits/` and name no user.
  EXPECT_THROW(taskResult(AiUsageApi::clearLimit("")), ApiException);
  EXPECT_EQ(backend.requests().size(), before);
}

// The own weekly limit of 10,000, with `consumed` tokens used this week.
class GateTest : public UsageWorld {
protected:
  // Each call replaces the whole own limit, so a test that adds a window has to repeat those it
  // wants to keep. A failed ASSERT leaves only this helper, and the calling test runs on.
  void limitSelf(const QJsonObject& self) {
    backend.on("GET", "/AiUsage/limits", ok(QJsonObject{{"self", self}}));
    ASSERT_TRUE(taskResult(AiUsageAccountant::instance().refreshLimits()));
  }
  // Waits until the usage is recorded, so a check on the next line already counts it. The second
  // count is 0, which makes the recorded sum exactly `tokens`.
  void consume(qint64 tokens) { taskResult(AiUsageAccountant::instance().recordConsumed("m", tokens, 0)); }
};

TEST_F(GateTest, LimitsCompareTheTokensAlreadyUsed) {
  AiUsageAccountant& accountant = AiUsageAccountant::instance();
  EXPECT_TRUE(accountant.checkSelf().allowed);  // no limit
  limitSelf(QJsonObject{{"weeklyTokenLimit", 10000}});
  // The check looks at what is already used, not at what the next turn will need. 9999 of 10000
  // still passes, so that turn may end above the limit; at exactly 10000 the next one is refused.
  consume(9999);
  EXPECT_TRUE(accountant.checkSelf().allowed);
  consume(1);
  EXPECT_EQ(accountant.checkSelf(), (AiLimitDecision{false, QStringLiteral("weekly_token_limit")}));
  EXPECT_EQ(accountant.checkSelf().message(), "AI token limit reached for this week.");
  // With 10000 tokens used, both the weekly limit and the five hour limit of 5000 are reached. The
  // five hour window is the one reported.
  limitSelf(QJsonObject{{"weeklyTokenLimit", 10000}, {"fiveHourTokenLimit", 5000}});
  EXPECT_EQ(accountant.checkSelf().reason, "five_hour_token_limit");

  // Served users are limited on what this computer served them.
  backend.on("GET", "/AiUsage/limits",
             ok(QJsonObject{{"users", QJsonArray{QJsonObject{{"targetUserId", "p"}, {"monthlyTokenLimit", 100}}}}}));
  ASSERT_TRUE(taskResult(accountant.refreshLimits()));
  EXPECT_TRUE(accountant.checkServed("p").allowed);
  // Both counts add up: 60 + 40 reaches the limit of 100. The next 500 tokens have no user and
  // must not be charged to p.
  taskResult(accountant.recordServed("p", "m", 60, 40));
  taskResult(accountant.recordServed("", "m", 500, 0));
  EXPECT_EQ(accountant.checkServed("p").reason, "monthly_token_limit");
  // Usage without a user id is filed under `unknown`, where the 500 tokens stay countable, and no
  // limit applies to the empty id.
  EXPECT_TRUE(accountant.checkServed("").allowed);
  EXPECT_EQ(AiUsageStore::instance().windowTokens(clock.nowUtc(), QStringLiteral("unknown"), "served", UsageWindow::month), 500);
}

// `down` is a request that fails, while `raises` is a check that throws before it asks the
// backend. The table treats the two differently.
enum class Answer { yes, no, down, raises };

// One row of the table: how each check answers and what must come of it. `name` becomes part of
// the test's name, so it has to be unique and made of letters and digits.
struct GateCase {
  const char* name;
  Answer ownKey, shared, credits;
  SelfLimitOutcome outcome;
  const char* tail;  // what follows the limit message in the note
};

class GateTableTest : public GateTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTableTest, ResolvesAfterAllThreeChecksInTurn) {
  const GateCase& c = GetParam();
  const auto reply = [this](Answer a, const QJsonValue& yes, const QJsonValue& no) {
    return a == Answer::down ? down() : ok(a == Answer::yes ? yes : no);
  };
  backend.on("GET", "/AiProvider/config", reply(c.ownKey, QJsonObject{{"hasApiKey", true}}, QJsonObject{{"hasApiKey", false}}));
  backend.on("GET", "/AiProvider/shared",
             reply(c.shared, QJsonArray{QJsonObject{{"id", "s1"}, {"kind", "host"}}}, QJsonArray{}));
  // The yes answer also has 0 remaining, so it is the total of -1 that makes credits available. A
  // total of 100 with 0 remaining means they are used up.
  backend.on("GET", "/AiProvider/credits",
             reply(c.credits, QJsonObject{{"monthlyTotal", -1}, {"totalRemaining", 0}},
                   QJsonObject{{"monthlyTotal", 100}, {"totalRemaining", 0}}));
  limitSelf(QJsonObject{{"weeklyTokenLimit", 10000}});
  consume(10000);
  // Drops the requests made while setting the limit, so that the log compared at the end holds
  // only those of the resolve.
  backend.clearLog();

  SelfLimitProbes probes = SelfLimitProbes::backend();
  if (c.ownKey == Answer::raises) probes.byoCloudKey = []() -> QCoro::Task<AvailabilityProbe> { throw std::runtime_error("x"); };
  // Built over the same stores that `limitSelf` and `consume` wrote through, so it sees the limit
  // as reached. Only the probes are its own.
  AiUsageAccountant accountant(AiUsageStore::instance(), AiLimitStore::instance(),
                               AiShareStore(Preferences::instance(), "u1"), probes);
  const SelfLimitResolution r = taskResult(accountant.resolveSelfLimit());
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.note, QStringLiteral("AI token limit reached for this week.") + QString::fromUtf8(c.tail));
  // Continuing on credits counts as a reroute as well; of the outcomes in the table only
  // `blockAndBuy` does not.
  EXPECT_EQ(r.isReroute(), c.outcome != SelfLimitOutcome::blockAndBuy);

  // All three paths are expected even when the first check already said yes, so the order matters
  // but there is no early exit. A throwing key check sends nothing, hence the shorter list.
  QStringList asked;
  for (const RecordedRequest& q : backend.requests()) asked << q.path;
  QStringList expected{"/AiProvider/config", "/AiProvider/shared", "/AiProvider/credits"};
  if (c.ownKey == Answer::raises) expected.removeFirst();
  EXPECT_EQ(asked, expected);
}

// Both tails go with `blockAndBuy`. This one needs three clear answers of no; the other is used
// when nothing was found and at least one check could not be reached.
const char* const kBlock =
    " You're out of AI credits and have no other AI connected. Buy more tokens/credits to keep chatting, or "
    "raise/remove your limit in AI usage settings.";
const char* const kUnchecked =
    " Could not check whether another AI or AI credits are available. Try again once you are online, or "
    "raise/remove your limit in AI usage settings.";

// The order of preference is own key, then share, then credits. An unreachable check does not
// spoil a later yes, as in `keyUnreachableShareThere`. A check that throws lets the turn go on
// with credits, even though the credits answer in that row is no.
INSTANTIATE_TEST_SUITE_P(
    Probes, GateTableTest,
    ::testing::Values(
        GateCase{"ownKeyAndShare", Answer::yes, Answer::yes, Answer::yes, SelfLimitOutcome::rerouteToCloud,
                 " Switched to your cloud AI to keep going."},
        GateCase{"share", Answer::no, Answer::yes, Answer::no, SelfLimitOutcome::rerouteToShared,
                 " Using an AI shared with you to keep going."},
        GateCase{"unlimitedCredits", Answer::no, Answer::no, Answer::yes, SelfLimitOutcome::continueOnCredits,
                 " Continuing on your Halvix AI credits."},
        GateCase{"nothing", Answer::no, Answer::no, Answer::no, SelfLimitOutcome::blockAndBuy, kBlock},
        GateCase{"unreachable", Answer::down, Answer::down, Answer::down, SelfLimitOutcome::blockAndBuy, kUnchecked},
        GateCase{"oneUnreachable", Answer::no, Answer::down, Answer::no, SelfLimitOutcome::blockAndBuy, kUnchecked},
        GateCase{"keyUnreachableShareThere", Answer::down, Answer::yes, Answer::no, SelfLimitOutcome::rerouteToShared,
                 " Using an AI shared with you to keep going."},
        GateCase{"checkRaises", Answer::raises, Answer::no, Answer::no, SelfLimitOutcome::continueOnCredits,
                 " Continuing on your Halvix AI credits."}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST(SelfLimitNotes, EmptyMessageAndPreferredShare) {
  EXPECT_EQ(SelfLimitResolution::noteFor(SelfLimitOutcome::proceed, "x"), "");
  // An empty message is replaced by a general sentence, so the note never starts with the bare
  // tail. For `proceed` the note stays empty whatever message is given.
  EXPECT_EQ(SelfLimitResolution::noteFor(SelfLimitOutcome::rerouteToCloud, ""),
            "You've reached your AI token limit. Switched to your cloud AI to keep going.");
  const auto share = [](const char* id, const char* kind, bool online) {
    SharedProvider s;
    s.id = id;
    s.kind = kind;
    s.online = online;
    return s;
  };
  // An online host wins over an online byo share listed before it. Without C the only host is
  // offline, so the choice falls back to A.
  EXPECT_EQ(AiSharedAvailability::preferredOf({share("A", "byo", true), share("B", "host", false), share("C", "host", true)}), "C");
  EXPECT_EQ(AiSharedAvailability::preferredOf({share("A", "byo", true), share("B", "host", false)}), "A");
  EXPECT_EQ(AiSharedAvailability::preferredOf({}), std::nullopt);
}

}  // namespace
