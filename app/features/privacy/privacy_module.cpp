#include "features/privacy/privacy_module.h"

#include "features/privacy/presentation/screens/blocked_users_screen.h"
#include "features/privacy/presentation/screens/delete_account_screen.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"

void PrivacyModule::install(AppModules::Module& app) {
  app.screens([] {
    DeleteAccountScreen::registerRoute();
    WhatLeavesMyHomeScreen::registerRoute();
    BlockedUsersScreen::registerRoute();
  });
}
