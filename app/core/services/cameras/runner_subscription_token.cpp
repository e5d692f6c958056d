/*
 * Supplies the fallback token source, whose every request fails with a localized message, and
 * hands it to the layer port behind current().
 */
#include "core/services/cameras/runner_subscription_token.h"

#include "core/design_system/halvix_texts.h"
#include "core/di/layer_port.h"
#include "l10n/keys/local.h"

#include <stdexcept>

namespace {
class NoSubscriptionToken final : public RunnerSubscriptionToken {
public:
  QCoro::Task<QString> ensureToken() override {
    throw std::runtime_error(HalvixTexts::current().text(tx::localAiRunnerNoSubscription).toStdString());
    // Never reached, but it makes this a coroutine: the exception surfaces at co_await, not at the
    // call.
    co_return QString();
  }
};
}  // namespace

RunnerSubscriptionToken& RunnerSubscriptionToken::current() {
  return LayerPort<RunnerSubscriptionToken>::current<NoSubscriptionToken>();
}
