/*
 * Registers the relay feature with the app: its route, its screen, the inbox as an account
 * service, and a start step for two start-up stages. That step gives the inbox its open handler,
 * which turns a message into arguments for the relay route.
 */
#include "features/agent_relay/agent_relay_module.h"

#include "core/di/app_ranks.h"
#include "core/shared/navigation/app_navigator.h"
#include "features/agent_relay/presentation/screens/agent_relay_screen.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

#include <QString>
#include <QVariantMap>

namespace {
// A relayed message opens the relay screen on its thread.
void openAgentRelay(const RelayInboxMessage& message) {
  auto* nav = AppNavigator::key();
  if (!nav) return;
  QVariantMap args;
  // Empty ids are left out, so the screen gets a key only when there is a value for it.
  if (!message.threadId.isEmpty()) args.insert(QStringLiteral("thread"), message.threadId);
  if (!message.withUserId.isEmpty()) args.insert(QStringLiteral("with"), message.withUserId);
  args.insert(QStringLiteral("notificationType"), QStringLiteral("agent_relay"));
  nav->pushNamed(QStringLiteral("/dashboard/agent-relay"), args);
}

// The signed-in account's relay inbox listens; once per account, whichever
// way it signed in.
void startInbox() {
  auto& inbox = AgentRelayInbox::instance();
  // Set before listening starts, so the handler is in place for the first message.
  inbox.onOpen = &openAgentRelay;
  inbox.ensureListening();
}
}  // namespace

void AgentRelayModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/agent-relay", "AgentRelayScreen", {E::screen("/dashboard/ai")});
  app.screens([] {
    AgentRelayScreen::registerRoute();
  });
  app.accountService<AgentRelayInbox>();
  // A restored session and a completed sign-in are separate stages, so the same step is registered
  // for both.
  app.startUp(StartUpStage::sessionRestored, AppRanks::realtimeRestore + 100, startInbox);
  app.startUp(StartUpStage::signInCompleted, 100, startInbox);
}
