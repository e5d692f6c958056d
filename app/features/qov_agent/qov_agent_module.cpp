/*
 * Hooks the agent into the app: its dashboard route with one screen entrance, the screen's own
 * registration inside a callback, and its prompts as a process service.
 */
#include "features/qov_agent/qov_agent_module.h"

#include "features/qov_agent/presentation/screens/qov_agent_screen.h"
#include "features/qov_agent/presentation/widgets/agent_gates.h"

void QovAgentModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/qov-agent", "QovAgentScreen", {E::screen("/dashboard/ai")});
  app.screens([] {
    qov_agent::QovAgentScreen::registerRoute();
  });
  app.processService<qov_agent::QovAgentPrompts>(AppRanks::platform);
}
