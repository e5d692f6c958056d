// The demo's plan and credits as the client's pages read them: the
// subscription, the AI credit pages and the usage windows give the same
// figures, and a plan changed or credits bought on one show on the others.

#include "wallet_world.h"

#include "demo_ai_platform.h"
#include "demo_billing.h"
#include "demo_plan.h"

#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "features/billing/data/subscription_lifecycle.h"

#include <memory>

namespace {

class DemoPlanTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    addDemoAiPlatform(backend, plan);
    addDemoBilling(backend, plan);
  }
  // Every page's reading of the month's credits agrees with the subscription's.
  void expectOneFigure(const char* when) {
    SCOPED_TRACE(when);
    const SubscriptionState subscription = taskResult(SubscriptionLifecycleApi::getState());
    const AiCredits provider = taskResult(AiProviderApi::getCredits());
    const std::optional<AiPlatformCredits> platform = taskResult(AiPlatformCreditsApi::getCredits());
    ASSERT_TRUE(platform);
    EXPECT_EQ(provider.planKey, subscription.planKey);
    EXPECT_EQ(provider.monthlyTotal, subscription.allowanceCredits);
    EXPECT_EQ(provider.monthlyUsed, subscription.allowanceUsed);
    EXPECT_EQ(provider.monthlyRemaining, subscription.allowanceRemaining);
    EXPECT_EQ(provider.purchased, subscription.purchasedCredits);
    EXPECT_EQ(platform->allowanceCredits, subscription.allowanceCredits);
    EXPECT_EQ(platform->allowanceUsed, subscription.allowanceUsed);
    EXPECT_EQ(platform->purchasedCredits, subscription.purchasedCredits);
    // An unlimited plan has nothing to count down.
    if (subscription.allowanceCredits >= 0) {
      EXPECT_EQ(platform->totalAvailable, subscription.allowanceRemaining + subscription.purchasedCredits);
    }
  }

  DemoPlanRef plan = std::make_shared<DemoPlan>();
};

TEST_F(DemoPlanTest, EveryPageShowsTheSameCreditsAndFollowsAChange) {
  expectOneFigure("as the demo starts");
  const SubscriptionState start = taskResult(SubscriptionLifecycleApi::getState());
  EXPECT_EQ(start.planKey, "pro");
  EXPECT_EQ(start.allowanceUsed, 6200);
  EXPECT_EQ(start.allowanceCredits, 10000);

  // Bought on the AI usage page: the subscription counts them too.
  ASSERT_TRUE(taskResult(AiProviderApi::purchasePack(QStringLiteral("GBP"), QStringLiteral("k1"), QStringLiteral("pack-500"))).paid);
  expectOneFigure("after buying credits");
  EXPECT_EQ(taskResult(SubscriptionLifecycleApi::getState()).purchasedCredits, start.purchasedCredits + 500);

  // An upgrade takes effect at once, on every page.
  const LifecycleResult changed =
      taskResult(SubscriptionLifecycleApi::change(std::nullopt, QStringLiteral("GBP"), 1, QStringLiteral("promax")));
  ASSERT_TRUE(changed.ok) << changed.message.toStdString();
  expectOneFigure("after the upgrade");
  EXPECT_LT(taskResult(SubscriptionLifecycleApi::getState()).allowanceCredits, 0) << "unlimited";
}

}  // namespace
