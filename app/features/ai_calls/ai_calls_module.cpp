/*
 * Plugs the AI calls feature into the app: it provides its ports, declares its routes and hands
 * over callbacks for screens, the screening layer and start-up.
 */
#include "features/ai_calls/ai_calls_module.h"

#include "core/di/layer_port.h"
#include "core/voice_assist/ai_call_history_part.h"
#include "features/ai_calls/presentation/screens/ai_calls_screen.h"
#include "features/ai_calls/presentation/screens/ai_calls_settings_screen.h"
#include "features/ai_calls/presentation/widgets/ai_call_history_section.h"
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"
#include "features/ai_calls/services/ai_call_ports.h"
#include "features/ai_calls/services/ai_call_session_hooks.h"

#include <memory>

namespace {

// Lets core code show the call history section through the AiCallHistoryPart interface, without
// depending on this feature's widget.
class HistorySectionPart final : public AiCallHistoryPart {
public:
  QWidget* make(int limit, QWidget* emptyContent, QWidget* parent) override {
    return new AiCallHistorySection(limit, emptyContent, parent);
  }
};

}  // namespace

void AiCallsModule::install(AppModules::Module& app) {
  AiCallPorts::provide();
  // The port receives a factory, and each call of it makes a new part.
  LayerPort<AiCallHistoryPart>::provide([] { return std::make_unique<HistorySectionPart>(); });
  using E = RouteEntrance;
  app.route("/ai/calls", "AiCallsScreen", {E::screen("/dashboard/ai")});
  // The settings page is entered from the calls page, which in turn is entered from the AI
  // dashboard.
  app.route("/ai/calls/settings", "AiCallsSettingsScreen", {E::screen("/ai/calls")});
  // Passed as a callback, so install() itself registers neither screen.
  app.screens([] {
    AiCallsScreen::registerRoute();
    AiCallsSettingsScreen::registerRoute();
  });
  // The screened call's band, outside the one that holds the pages.
  app.layer(AppRanks::snackBarLayer - 100, QStringLiteral("ai-call-screening-host"), [] { AiScreeningHost::attach(); });
  // The AI's part of a call's session, before anything can ring.
  app.startUp(StartUpStage::prepare, 0, [] { (void)registerAiCallSessionHooks(); });
}
