/*
 * Connects four page paths to their screens, each with the place a user enters it from, and hands
 * the app a callback that registers the screens.
 */
#include "features/misc/misc_module.h"

#include "features/misc/presentation/screens/legal_screens.h"
#include "features/misc/presentation/screens/uploads_screen.h"
#include "features/misc/presentation/screens/whats_new_screen.h"

void MiscModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/whats-new", "WhatsNewScreen", {E::menu()});
  // A link opens the training pictures; the detector page keeps its own.
  app.route("/dashboard/upload", "UploadsScreen", {E::outside()});
  app.route("/privacy", "PrivacyScreen", {E::settingsRow("privacy-policy")});
  app.route("/terms", "TermsScreen", {E::settingsRow("terms")});
  // Each screen a route above names as text needs its registration here.
  app.screens([] {
    UploadsScreen::registerRoute();
    PrivacyScreen::registerRoute();
    TermsScreen::registerRoute();
    WhatsNewScreen::registerRoute();
  });
}
