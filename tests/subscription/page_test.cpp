// The subscription page's state: the five reads in one update, the current
// plan, the audience filter, buying credit packs from the wallet (one key
// per purchase until paid or refused, one busy mark per pack) and the
// lifecycle actions through their quotes and confirmations.

#include "subscription_world.h"

#include "core/runtime/async.h"
#include "features/settings/presentation/controller/ai_subscription_state.h"

#include <memory>

namespace {

// Loads a complete page before each test and collects what it tells the user in shown. The tests
// therefore start from a known state: the normal plan is current, two packs are on offer and no
// message has been recorded by a test's own action.
class SubscriptionPageTest : public SubscriptionWorld {
protected:
  void SetUp() override {
    // Has to run first, as the base class signs the user in and the page's reads below go to its
    // backend.
    SubscriptionWorld::SetUp();
    // Deliberately out of order, with a company plan and a key the page does not list, so that
    // sorting and filtering show in the result. This reply is a bare array, whereas the routes
    // below use the success and data envelope.
    backend.on("GET", "/Plans",
               FakeReply::json(QJsonArray{plan("pro", "Pro", 1299, 12990), plan("free", "Free", 0, 0),
                                          plan("team_pro", "Team Pro", 2499, 24990, "GBP", "company"),
                                          plan("mystery", "Mystery", 100, 1000), plan("normal", "Home", 499, 4990)}));
    backend.on("GET", "/AiPlatform/usage/windows", ok(QJsonObject{{"windows", QJsonArray{}}}));
    backend.on("GET", "/AiProvider/credits", ok(QJsonObject{{"planKey", "normal"}, {"monthlyTotal", 2000}}));
    // The pack list sits under "value" inside the data object, not directly in data.
    backend.on("GET", "/AiProvider/credits/packs",
               ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "p5"}, {"credits", 500}, {"gbpMinor", 499}},
                                                   QJsonObject{{"id", "p20"}, {"credits", 2000}, {"gbpMinor", 1499}}}}}));
    backend.on("GET", "/Billing/subscription", ok(QJsonObject{{"planKey", ""}, {"active", true}}));
    state = std::make_unique<AiSubscriptionState>();
    // The lambda writes to shown through this, so the state must be gone before the fixture is;
    // TearDown sees to that.
    QObject::connect(state.get(), &AiSubscriptionState::message, state.get(),
                     [this](const QString& text) { shown.append(text); });
    ASSERT_TRUE(runTask(state->load()));
  }
  void TearDown() override {
    // The state goes before the base class is torn down. Left to the destructor it would also
    // outlive shown, because members are destroyed in reverse order of declaration.
    state.reset();
    SubscriptionWorld::TearDown();
  }
  AiCreditPack pack(int i) const { return state->packs().at(i); }
  QList<RecordedRequest> purchases() const { return backend.requestsTo("/AiProvider/credits/purchase"); }

  std::unique_ptr<AiSubscriptionState> state;
  QStringList shown;
};

TEST_F(SubscriptionPageTest, ReadsApplyTogether) {
  EXPECT_FALSE(state->loading());
  QStringList keys;
  for (const AiPlanTier& p : state->plans()) keys << p.key;
  EXPECT_EQ(keys, (QStringList{"free", "normal", "pro"})) << "the personal tiers, in tier order";
  EXPECT_EQ(state->currentPlanKey(), "normal") << "an active subscription without a key: the credits' plan";
  EXPECT_EQ(state->packs().size(), 2);
  ASSERT_TRUE(state->credits());
  EXPECT_EQ(state->credits()->allowanceCredits, 2000);
  // Tiers are compared by their place in the list: the one before normal is Free, and the first
  // has none before it. With normal as the current plan, free is lower and pro is not.
  EXPECT_EQ(state->previousTierName(state->plans()[1]), "Free");
  EXPECT_FALSE(state->previousTierName(state->plans()[0]));
  EXPECT_TRUE(state->isLowerThanCurrent(state->plans()[0]));
  EXPECT_FALSE(state->isLowerThanCurrent(state->plans()[2]));
}

TEST_F(SubscriptionPageTest, APaidPackSaysSoAndReloads) {
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}, {"credits", 500}}));
  // loads counts page loads, so the value before the purchase is what a later reload is measured
  // against. The reload may still be running when buyPack returns, which is why it is awaited with
  // drive.
  const int before = state->loads();
  ASSERT_TRUE(runTask(state->buyPack(pack(0))));
  EXPECT_EQ(shown, QStringList{"Added 500 credits"});
  EXPECT_TRUE(drive([&] { return state->loads() > before; })) << "a paid pack reloads the page";
  const QJsonObject body = purchases().value(0).json();
  EXPECT_EQ(body.value("currency").toString(), "GBP");
  EXPECT_EQ(body.value("packId").toString(), "p5");
  EXPECT_TRUE(body.value("idempotencyKey").toString().startsWith("pack:p5:"));
}

TEST_F(SubscriptionPageTest, TooLittleInTheWalletIsTold) {
  backend.enqueue("POST", "/AiProvider/credits/purchase", failure("Not enough funds", 400));
  ASSERT_TRUE(runTask(state->buyPack(pack(0))));
  // The page shows its own advice here and not the server's "Not enough funds".
  EXPECT_EQ(shown, QStringList{"Not enough wallet balance — top up your wallet first"});
  EXPECT_FALSE(state->packBusy("p5"));
}

TEST_F(SubscriptionPageTest, AnUnknownOutcomeKeepsTheKeyForTheRetry) {
  backend.enqueue("POST", "/AiProvider/credits/purchase", FakeReply::never());
  // Started without waiting, because the reply never comes and runTask would wait for it.
  fireAndForget(state->buyPack(pack(0)), QStringLiteral("test.buy"));
  // Makes sure the request has really gone out before the clock jumps; otherwise the time would
  // pass before there was a purchase to give up on.
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/credits/purchase"));
  EXPECT_TRUE(state->packBusy("p5"));
  clock.advance(Millis(12100));
  ASSERT_TRUE(drive([&] { return !state->packBusy("p5"); }));
  EXPECT_EQ(shown.value(0), "We could not confirm this purchase — check your wallet before buying again.");
  // From here a retry and then a fresh purchase, both paid. The first must reuse the key of the
  // unanswered attempt, so that the server can recognise a payment it may already have taken; the
  // second must not, or it would look like a repeat.
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}, {"credits", 500}}));
  ASSERT_TRUE(runTask(state->buyPack(pack(0))));
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}, {"credits", 500}}));
  clock.advance(Millis(5));
  ASSERT_TRUE(runTask(state->buyPack(pack(0))));
  const QList<RecordedRequest> sent = purchases();
  ASSERT_EQ(sent.size(), 3);
  const QString key = sent[0].json().value("idempotencyKey").toString();
  EXPECT_EQ(sent[1].json().value("idempotencyKey").toString(), key) << "the retry pays under the same key";
  EXPECT_NE(sent[2].json().value("idempotencyKey").toString(), key) << "a paid purchase drops its key";
}

TEST_F(SubscriptionPageTest, TwoPacksAtOnceAreEachBusy) {
  FakeReply slow = ok(QJsonObject{{"paid", true}, {"credits", 500}});
  slow.delay = Millis(1000);
  FakeReply slower = ok(QJsonObject{{"paid", true}, {"credits", 2000}});
  slower.delay = Millis(3000);
  // Replies are taken in the order they are queued, so the pack bought first gets the one-second
  // answer and the second the three-second one.
  backend.enqueue("POST", "/AiProvider/credits/purchase", slow);
  backend.enqueue("POST", "/AiProvider/credits/purchase", slower);
  fireAndForget(state->buyPack(pack(0)), QStringLiteral("test.buy0"));
  fireAndForget(state->buyPack(pack(1)), QStringLiteral("test.buy1"));
  fireAndForget(state->buyPack(pack(0)), QStringLiteral("test.buy0.again"));
  // Checked before any time is driven, so buyPack must set its mark before it first waits. The
  // repeated purchase of the first pack above relies on the same thing to be dropped.
  EXPECT_TRUE(state->packBusy("p5") && state->packBusy("p20"));
  ASSERT_TRUE(drive([&] { return !state->packBusy("p5"); }));
  EXPECT_TRUE(state->packBusy("p20")) << "the first to finish leaves the other busy";
  ASSERT_TRUE(drive([&] { return !state->packBusy("p20"); }));
  EXPECT_EQ(purchases().size(), 2) << "a busy pack is not bought twice";
}

TEST_F(SubscriptionPageTest, LifecycleActionsGoQuoteDialogActReload) {
  backend.enqueue("POST", "/Billing/subscription/change/preview",
                  ok(QJsonObject{{"direction", "upgrade"}, {"netMinor", 800}}));
  backend.enqueue("POST", "/Billing/subscription/change", ok(QJsonObject{{"message", "Changed"}}));
  QList<PlanChangeQuote> asked;
  AiSubscriptionState::Prompts prompts;
  // Parameters are taken by value because a coroutine may still need them after its caller has
  // moved on. asked is captured by reference, so no prompt may run after the test body ends.
  prompts.confirmChange = [&asked](PlanChangeQuote q, QString) -> QCoro::Task<bool> {
    asked.append(q);
    co_return true;
  };
  prompts.confirmCancellation = [](CancellationQuote, QString) -> QCoro::Task<CancelChoice> {
    co_return CancelChoice::keep;
  };
  state->setPrompts(prompts);
  const int before = state->loads();
  // Index 2 is pro, above the current plan. The quote is fetched first, then handed to the prompt,
  // and the change is sent only after the prompt agrees.
  ASSERT_TRUE(runTask(state->onChangeTier(state->plans()[2])));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].netMinor, 800);
  EXPECT_EQ(shown, QStringList{"Changed"});
  EXPECT_TRUE(drive([&] { return state->loads() > before; })) << "a change that went through reloads";

  shown.clear();
  // The quote needs some content, since an empty one counts as none; the prompt set above then
  // answers keep.
  backend.enqueue("POST", "/Billing/subscription/cancel/preview", ok(QJsonObject{{"planKey", "normal"}}));
  ASSERT_TRUE(runTask(state->onCancel()));
  EXPECT_TRUE(backend.requestsTo("/Billing/subscription/cancel").isEmpty()) << "kept: nothing is cancelled";
  // An empty quote ends the renewal with a message. shown was cleared before, so the check also
  // proves that keeping the plan said nothing.
  backend.enqueue("POST", "/Billing/subscription/renew/preview", ok(QJsonObject{}));
  ASSERT_TRUE(runTask(state->onRenew()));
  EXPECT_EQ(shown, QStringList{"Could not price that just now. Please try again."});

  shown.clear();
  FakeReply slow = ok(QJsonObject{});
  slow.delay = Millis(500);
  backend.enqueue("POST", "/Billing/subscription/resume", slow);
  fireAndForget(state->onResume(), QStringLiteral("test.resume"));
  // The slow reply holds the action open, giving the next line a busy state to run into.
  ASSERT_TRUE(drive([&] { return state->lifecycleBusy(); }));
  fireAndForget(state->onUndoScheduledChange(), QStringLiteral("test.undo"));
  ASSERT_TRUE(drive([&] { return !state->lifecycleBusy(); }));
  // Allows time for a wrongly sent request to show up before the count is taken.
  settle();
  // The one request is the plan change from the start of this test. Undo uses the same path with
  // DELETE, so a second entry would mean it was sent.
  EXPECT_TRUE(backend.requestsTo("/Billing/subscription/change").size() == 1) << "a second action while one runs is dropped";
  backend.enqueue("POST", "/Billing/subscription/renew-policy", failure("Card declined", 402));
  ASSERT_TRUE(runTask(state->onToggleAutoRenew(true)));
  EXPECT_EQ(shown.last(), "Card declined") << "a refusal shows the server's words";
}

}  // namespace
