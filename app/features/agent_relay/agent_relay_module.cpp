#include "features/agent_relay/agent_relay_module.h"

#include "features/agent_relay/presentation/screens/agent_relay_screen.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

void AgentRelayModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/agent-relay", "AgentRelayScreen", {E::screen("/dashboard/ai")});
  app.screens([] {
    AgentRelayScreen::registerRoute();
  });
  app.accountService<AgentRelayInbox>();
}
