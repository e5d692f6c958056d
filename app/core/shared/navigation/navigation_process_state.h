#pragma once

// What the process keeps for navigation: the window's navigator, layers and routes, and this computer's layout.
// Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

#include <QString>

class AppNavigator;

class NavigationProcessState {
public:
  explicit NavigationProcessState(AppRoot::Key);
  static NavigationProcessState& instance();

  // The window's navigator, attached by the window.
  AppNavigator* navigator = nullptr;
  // The window's current route, for the log.
  QString currentRouteName;
  // The window's layers.
  KeptState layersByName;
  // The navigator's handling of a session that ends, which spans two sessions.
  KeptState sessionEnd;
  // The navigation layout of this computer.
  bool navPrefsLoaded = false;
  // The pinned entries of this computer's navigation.
  KeptState pinnedEntries;
  // The placeholder pages' fixed contents.
  KeptState comingSoonEntries;
  // The placeholder pages' fixed titles, the same for every account.
  KeptState comingSoonTitles;
  // How placeholder pages are framed, set by the shell once at start.
  KeptState comingSoonFrame;
  // The route table, set by the shell once at start.
  KeptState routeScreens;
};
