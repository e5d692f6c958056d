/*
 * Plugs the AI usage feature into the app: it offers the usage windows widget through a port, so
 * other layers can show it knowing just the AiUsageViews interface, and registers the feature's
 * screens and per-account services.
 */
#include "features/ai_usage/ai_usage_module.h"

#include "core/di/layer_port.h"
#include "core/services/ai_platform/ai_usage_views.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/presentation/ai_share_controls_screen.h"
#include "features/ai_usage/presentation/ai_usage_screen.h"
#include "features/ai_usage/presentation/plan_usage_screen.h"
#include "features/ai_usage/presentation/widgets/ai_usage_windows_view.h"
#include "features/ai_usage/services/ai_usage_accountant.h"

#include <memory>

namespace {

// Stateless adapter behind the port; each call makes a new widget and hands it `parent`.
class WindowsViews final : public AiUsageViews {
public:
  QWidget* windows(const AiUsageWindows& windows, const std::optional<AiPlatformCredits>& balance,
                   QWidget* parent) override {
    return new AiUsageWindowsView(windows, balance, parent);
  }
};

}  // namespace

void AiUsageModule::install(AppModules::Module& app) {
  LayerPort<AiUsageViews>::provide([] { return std::make_unique<WindowsViews>(); });
  app.screens([] {
    ai_usage::AiUsageScreen::registerRoute();
    AiShareControlsScreen::registerRoute();
    // Shares its class name with the first screen but lives in another namespace, so both
    // registrations are needed.
    plan_usage::AiUsageScreen::registerRoute();
  });
  app.accountService<AiUsageStore>();
  app.accountService<AiLimitStore>();
  app.accountService<AiUsageAccountant>();
}
