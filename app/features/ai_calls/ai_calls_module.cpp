#include "features/ai_calls/ai_calls_module.h"

#include "features/ai_calls/presentation/screens/ai_calls_screen.h"
#include "features/ai_calls/presentation/screens/ai_calls_settings_screen.h"
#include "features/ai_calls/services/ai_call_ports.h"

void AiCallsModule::install(AppModules::Module& app) {
  AiCallPorts::provide();
  using E = RouteEntrance;
  app.route("/ai/calls", "AiCallsScreen", {E::screen("/dashboard/ai")});
  app.route("/ai/calls/settings", "AiCallsSettingsScreen", {E::screen("/ai/calls")});
  app.screens([] {
    AiCallsScreen::registerRoute();
    AiCallsSettingsScreen::registerRoute();
  });
}
