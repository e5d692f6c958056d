/*
 * Connects billing to the rest of the app: it provides the subscription token to the camera runner
 * through a port, names the stored keys for a sign-out, and registers the checkout service and two
 * payment return links.
 */
#include "features/billing/billing_module.h"

#include "core/di/layer_port.h"
#include "core/services/cameras/runner_subscription_token.h"
#include "features/billing/services/payment_return_links.h"
#include "features/billing/services/subscription_checkout.h"
#include "features/billing/services/subscription_token_service.h"

#include <memory>

namespace {
// The subscription token, for the camera AI runner.
class BillingRunnerToken final : public RunnerSubscriptionToken {
public:
  QCoro::Task<QString> ensureToken() override {
    const QString token = co_await SubscriptionTokenService::ensureToken();
    co_return token;
  }
};
}  // namespace

// The lambdas only describe the work; the token object and the list of keys are produced when they
// are called, not during install.
void BillingModule::install(AppModules::Module& app) {
  LayerPort<RunnerSubscriptionToken>::provide([] { return std::make_unique<BillingRunnerToken>(); });
  // The subscription token is a bearer credential of the account.
  app.signOut(SignOutStep{.secureKeys = [] { return SubscriptionTokenService::storedKeys(); }});
  app.accountService<SubscriptionCheckout>();
  app.link(QStringLiteral("wallet"), &PaymentReturnLinks::wallet);
  app.link(QStringLiteral("plan"), &PaymentReturnLinks::plan);
}
