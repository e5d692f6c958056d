/*
 * Declares the settings pages to the app: which path or page name leads to which screen, where the
 * user can enter it from, and which calls register the screens. install() sets out the route table
 * first, then hands over a callback that registers the screens, and last adds a process service
 * and a background start-up step. Paths are tied to screens by class name written as text, so the
 * compiler does not notice when a renamed class and its string part ways.
 */
#include "features/settings/settings_module.h"

#include "features/settings/presentation/screens/account_screen.h"
#include "features/settings/presentation/screens/ai_connectors_screen.h"
#include "features/settings/presentation/screens/ai_subscription_screen.h"
#include "features/settings/presentation/screens/call_ringtone_screen.h"
#include "features/settings/presentation/screens/chat_auto_download_screen.h"
#include "features/settings/presentation/screens/clear_cache_screen.h"
#include "features/settings/presentation/screens/configuration_screen.h"
#include "features/settings/presentation/screens/connected_apps_screen.h"
#include "features/settings/presentation/screens/mcp_access_screen.h"
#include "features/settings/presentation/screens/nav_customize_screen.h"
#include "features/settings/presentation/screens/passkey_screen.h"
#include "features/settings/presentation/screens/saved_networks_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/screens/setup_ai_screen.h"
#include "features/settings/presentation/screens/two_factor_screen.h"
#include "features/settings/presentation/screens/user_mcp_servers_screen.h"
#include "features/settings/presentation/widgets/browser_sign_in_wait.h"
#include "features/settings/presentation/widgets/settings_turn_runner.h"
#include "platform/oauth_browser_session.h"

#include <memory>

// Both callbacks below capture nothing, so they hold no reference to app or to this call and may
// run after it has returned.
void SettingsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/settings", "SettingsScreen", {E::menu()});
  app.route("/dashboard/saved-networks", "SavedNetworksScreen", {E::settingsRow("saved-wifi")});
  app.route("/dashboard/connected-apps", "ConnectedAppsScreen", {E::settingsRow("connected-apps")});
  // The entrance is another screen, not the menu or a settings row, so it is given by that
  // screen's name.
  app.route("/dashboard/ai-diagnostics", "AiDiagnosticsScreen", {E::screen("SetupAiScreen")});
  app.route("/dashboard/configuration", "ConfigurationScreen", {E::menu()});
  // Devices are edited on the device settings page: the old name opens it.
  app.route("/dashboard/edit-device", "ConfigurationScreen", {E::settingsRow("edit-device")});
  app.route("/dashboard/subscription", "AiSubscriptionScreen", {E::menu()});
  app.route("/dashboard/account", "AccountScreen", {E::menu(), E::appBar()});
  // A second path to the screen of "/dashboard/settings", declared with no entrance.
  app.route("/settings", "SettingsScreen", {});
  // Declared by page name instead of a path; here the entrance is the path that leads to it.
  app.page("SetupAiScreen", {E::screen("/dashboard/ai")});
  // This list is not one to one with the routes above: TwoFactorScreen and PasskeyScreen, for
  // example, are registered here but have no route line in this function.
  app.screens([] {
    SettingsScreen::registerRoute();
    CallRingtoneScreen::registerRoute();
    ChatAutoDownloadScreen::registerRoute();
    ClearCacheScreen::registerRoute();
    ConfigurationScreen::registerRoute();
    SavedNetworksScreen::registerRoute();
    AiConnectorsScreen::registerRoute();
    ConnectedAppsScreen::registerRoute();
    McpAccessScreen::registerRoute();
    UserMcpServersScreen::registerRoute();
    AccountScreen::registerRoute();
    TwoFactorScreen::registerRoute();
    PasskeyScreen::registerRoute();
    NavCustomizeScreen::registerRoute();
    SetupAiScreen::registerRoutes();
    AiSubscriptionScreen::registerRoute();
  });
  app.processService<SettingsTurnRunner>(AppRanks::window);
  // The browser sign-in's waiting dialog, before any link can end one.
  app.startUp(StartUpStage::background, AppRanks::linksStart - 10,
              [] { OAuthBrowserSession::instance().setWaitingUi(std::make_unique<BrowserSignInWait>()); });
}
