// The plan checkout: the tracker's words, outcomes and freshness, the web
// checkout's address, and the page's reconciliation with the backend after
// a return link or a return to the front, counted on the fake clock.

#include "subscription_world.h"

#include "support/recording_url_launcher.h"

#include "core/runtime/async.h"
#include "features/billing/services/subscription_checkout.h"
#include "features/settings/presentation/controller/ai_subscription_state.h"
#include "platform/url_launcher.h"

#include <QUrlQuery>

#include <memory>
#include <vector>

namespace {

TEST(CheckoutWordsTest, StatusTextsClassify) {
  struct Case {
    const char* status;
    CheckoutOutcome outcome;
  };
  // A cancelling word outweighs a paid one, so "paid cancelled" is cancelled. A paid word beside
  // an unrecognised one isn't enough for success, so "paid thanks" is unknown, while
  // "?status=SUCCESS&x=" still succeeds. Text made of separators alone counts as empty.
  const std::vector<Case> cases = {
      {"", CheckoutOutcome::unknown},           {" ?& ", CheckoutOutcome::unknown},
      {"success", CheckoutOutcome::success},    {"status=success", CheckoutOutcome::success},
      {"Paid & completed", CheckoutOutcome::success}, {"?status=SUCCESS&x=", CheckoutOutcome::success},
      {"Succeeded", CheckoutOutcome::success},  {"paid cancelled", CheckoutOutcome::cancelled},
      {"paid thanks", CheckoutOutcome::unknown}, {"payment_failed", CheckoutOutcome::unknown},
      {"TIMEOUT", CheckoutOutcome::cancelled},  {"declined", CheckoutOutcome::cancelled},
  };
  for (const Case& c : cases) EXPECT_EQ(SubscriptionCheckout::classifyOutcome(c.status), c.outcome) << c.status;
  // Tokens come out in lower case, and the ampersand separates them without becoming a token
  // itself.
  EXPECT_EQ(SubscriptionCheckout::outcomeTokens("Paid & completed"), (QStringList{"paid", "completed"}));
}

// Plays the backend and the browser around one real AiSubscriptionState. Tests move the story on
// by changing planKey or expiresAt, then judge the outcome by the messages in shown and the number
// of subscription reads.
class CheckoutTest : public SubscriptionWorld {
protected:
  void SetUp() override {
    SubscriptionWorld::SetUp();
    auto recording = std::make_unique<RecordingUrlLauncher>();
    // Taken before the move below hands ownership to UrlLauncher. The pointer is good until
    // TearDown clears that instance.
    launcher = recording.get();
    UrlLauncher::setInstance(std::move(recording));
    backend.on("GET", "/Plans", FakeReply::json(QJsonArray{plan("free", "Free", 0, 0), plan("normal", "Home", 499, 4990),
                                                           plan("pro", "Pro", 1299, 12990)}));
    backend.on("GET", "/AiPlatform/usage/windows", ok(QJsonObject{{"windows", QJsonArray{}}}));
    backend.on("GET", "/AiProvider/credits", ok(QJsonObject{{"planKey", "free"}}));
    backend.on("GET", "/AiProvider/credits/packs", ok(QJsonObject{{"value", QJsonArray{}}}));
    // Builds its reply at request time from the fixture's fields, so a change between two loads
    // looks like the backend catching up. An empty planKey is reported as an inactive plan.
    backend.on("GET", "/Billing/subscription", [this](const RecordedRequest&) {
      ++stateReads;
      return ok(QJsonObject{{"planKey", planKey}, {"active", !planKey.isEmpty()}, {"expiresAt", expiresAt}});
    });
    state = std::make_unique<AiSubscriptionState>();
    QObject::connect(state.get(), &AiSubscriptionState::message, state.get(),
                     [this](const QString& text) { shown.append(text); });
  }
  void TearDown() override {
    // The state goes first, while the launcher and the world it was built in are still in place.
    state.reset();
    UrlLauncher::setInstance(nullptr);
    SubscriptionWorld::TearDown();
  }
  void load() {
    ASSERT_TRUE(runTask(state->load()));
  }
  // Runs the reconciliation's delayed reloads to their end.
  void reconcile() {
    // Ten rounds are a ceiling, so a checkout that stays pending can't hang the test. Reaching the
    // ceiling isn't a failure here, so tests that care check pending() or the read count
    // themselves.
    for (int i = 0; i < 10 && checkout().pending(); ++i) {
      // Counted before the clock moves, so a reload that finishes during the advance is still
      // noticed.
      const int loads = state->loads();
      clock.advance(AiSubscriptionState::reconcileEvery);
      (void)drive([&] { return state->loads() > loads || !checkout().pending(); });
    }
  }
  SubscriptionCheckout& checkout() { return SubscriptionCheckout::instance(); }

  RecordingUrlLauncher* launcher = nullptr;
  std::unique_ptr<AiSubscriptionState> state;
  QStringList shown;
  QString planKey;
  QString expiresAt = QStringLiteral("2027-01-10T00:00:00Z");
  int stateReads = 0;
};

TEST_F(CheckoutTest, TrackerKeepsItsKeyAndForgetsTheLastUnknown) {
  // No begin() came first: a return link alone is enough to make the tracker pending.
  checkout().onReturn("pro", "weird");
  EXPECT_TRUE(checkout().pending() && checkout().returned() && checkout().outcomeUnknown());
  EXPECT_TRUE(checkout().shouldReconcile()) << "no start time: fresh";
  checkout().begin("normal", "Home");
  EXPECT_FALSE(checkout().outcomeUnknown()) << "a new checkout owes nothing to the last one";
  EXPECT_FALSE(checkout().returned());
  checkout().onReturn("pro", "success");
  EXPECT_EQ(checkout().planKey(), "normal") << "a link never replaces the key being bought";
  checkout().complete();
  int notified = 0;
  QObject::connect(&checkout(), &SubscriptionCheckout::changed, state.get(), [&] { ++notified; });
  // The checkout is complete, so coming back to the front has nothing to mark and must stay quiet.
  checkout().onResume();
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(checkout().returned());
}

TEST_F(CheckoutTest, FreshForUnderThirtyMinutes) {
  checkout().begin("pro", "Pro");
  checkout().onResume();
  // This is 1,799,000 ms, one second short of thirty minutes. The next advance lands on exactly
  // 1,800,000 ms, which already counts as stale.
  clock.advance(Millis(29 * 60 * 1000 + 59 * 1000));
  EXPECT_TRUE(checkout().shouldReconcile());
  clock.advance(Millis(1000));
  EXPECT_FALSE(checkout().shouldReconcile());
}

TEST_F(CheckoutTest, OpensTheWebCheckoutThroughTheHandOff) {
  load();
  backend.enqueue("POST", "/Token/HandoffCode", ok(QJsonObject{{"value", "hc"}}));
  const auto pro = state->plans().last();
  ASSERT_TRUE(runTask(state->onBuy(pro)));
  ASSERT_EQ(launcher->opened.size(), 1);
  const QUrl url = launcher->opened[0];
  EXPECT_TRUE(url.path().endsWith("/auth/handoff")) << url.toString().toStdString();
  // The checkout address travels as one escaped value inside the hand-off link, so it is fully
  // decoded before being read as a URL with a path and query of its own.
  const QUrl next(QUrlQuery(url).queryItemValue("redirect", QUrl::FullyDecoded));
  EXPECT_EQ(next.path(), "/checkout");
  QStringList keys;
  for (const auto& item : QUrlQuery(next).queryItems(QUrl::FullyDecoded)) keys << item.first;
  EXPECT_EQ(keys, (QStringList{"userId", "planKey", "period", "currency", "returnUrl"}));
  EXPECT_EQ(QUrlQuery(next).queryItemValue("planKey"), "pro");
  EXPECT_EQ(QUrlQuery(next).queryItemValue("period"), "month");
  EXPECT_EQ(QUrlQuery(next).queryItemValue("returnUrl", QUrl::FullyDecoded), "halvix://plan/checkout/return");
  // Opening the browser isn't the end of the purchase: the checkout stays pending until a return
  // is reconciled, though the plan's button is no longer busy.
  EXPECT_TRUE(checkout().pending());
  EXPECT_EQ(checkout().planName(), "Pro");
  EXPECT_FALSE(state->busyTierKey());
}

TEST_F(CheckoutTest, ACancelledLinkSaysSoWithoutReloading) {
  load();
  checkout().begin("pro", "Pro");
  checkout().onReturn("pro", "cancelled");
  // Drops the read made by the first load, so the 1 expected below is the load after the link and
  // no delayed reload.
  stateReads = 0;
  load();
  reconcile();
  EXPECT_EQ(stateReads, 1);
  EXPECT_EQ(shown, QStringList{"Checkout was cancelled — your plan is unchanged."});
  EXPECT_FALSE(checkout().pending());
}

TEST_F(CheckoutTest, TheBoughtPlanShowingIsNowActive) {
  load();
  checkout().begin("pro", "Pro");
  checkout().onReturn("pro", "success");
  // From here the backend reports the bought plan, so the first load after the link settles the
  // checkout without any delayed reload.
  planKey = "pro";
  load();
  EXPECT_EQ(shown, QStringList{"Your Pro plan is now active."});
}

TEST_F(CheckoutTest, ARenewalIsActiveOnlyOnceTheExpiryMoves) {
  planKey = "pro";
  load();
  // The plan is already pro, so seeing "pro" again proves nothing. The expiry held before paying
  // is passed along, and a later one is the sign that the renewal arrived.
  checkout().begin("pro", "Pro", state->subscription().expiresAt);
  checkout().onReturn("pro", "success");
  stateReads = 0;
  load();
  reconcile();
  EXPECT_EQ(stateReads, 5) << "once at once and four reloads";
  EXPECT_EQ(shown, QStringList{"Payment received — your Pro plan will activate shortly. Pull down to refresh in a moment."});

  shown.clear();
  checkout().begin("pro", "Pro", state->subscription().expiresAt);
  checkout().onReturn("pro", "success");
  // The checkout above recorded 10 January as the old expiry, so 10 February counts as moved and
  // one load is enough.
  expiresAt = "2027-02-10T00:00:00Z";
  load();
  EXPECT_EQ(shown, QStringList{"Your Pro plan is now active."});
}

TEST_F(CheckoutTest, BackInFrontWithoutALinkStaysNeutral) {
  load();
  checkout().begin("pro", "Pro");
  stateReads = 0;
  // onAppResumed() gives no task to wait on, so the load counter is noted first and the wait below
  // ends when it rises. That load and four delayed ones make the five reads.
  const int loads = state->loads();
  state->onAppResumed();
  ASSERT_TRUE(drive([&] { return state->loads() > loads; }));
  reconcile();
  EXPECT_EQ(stateReads, 5);
  EXPECT_EQ(shown, QStringList{"We haven't seen a payment yet — refresh to check."});
}

TEST_F(CheckoutTest, AnUnclearStatusEndsInSilence) {
  load();
  checkout().begin("pro", "Pro");
  // This status is neither success nor cancellation, and the plan never changes. Once the reloads
  // run out the checkout is dropped, with no claim about the payment.
  checkout().onReturn("pro", "processing");
  load();
  reconcile();
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_FALSE(checkout().pending());
}

TEST_F(CheckoutTest, ALinkOnlyNamesALoadedPlan) {
  load();
  // The key in the link matches no loaded plan. A message is still shown, but none of the link's
  // text may reach it.
  checkout().onReturn("<b>evil</b>", "success");
  load();
  reconcile();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_FALSE(shown[0].contains("evil")) << shown[0].toStdString();
}

}  // namespace
