/*
 * Wires the shortcuts feature into the app: its screen and settings row, the store and runner
 * services, a background start-up step and the handler of "shortcut" links.
 */
#include "features/shortcuts/shortcuts_module.h"

#include "features/shortcuts/presentation/shortcuts_screen.h"
#include "features/shortcuts/services/shortcut_links.h"
#include "features/shortcuts/services/shortcut_os_sync.h"
#include "features/shortcuts/services/shortcut_runner.h"
#include "features/shortcuts/services/shortcut_store.h"

void ShortcutsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/shortcuts", "ShortcutsScreen", {E::settingsRow("shortcuts")});
  app.screens([] {
    ShortcutsScreen::registerRoute();
  });
  app.accountService<ShortcutStore>();
  app.processService<ShortcutRunner>(AppRanks::window);
  // Ranked relative to linksStart, so the step moves with that rank when it is renumbered.
  app.startUp(StartUpStage::background, AppRanks::linksStart + 100, [] { ShortcutOsSync::initialize(); });
  app.link(QStringLiteral("shortcut"), &ShortcutLinks::handle);
}
