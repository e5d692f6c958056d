#pragma once

// What the process keeps for navigation: the window's navigator, layers and routes, and this computer's layout.
// Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"

#include <QString>
#include <QHash>
#include <QPointer>
#include <QStringList>

class AppNavigator;

class AppLayer;
struct SessionEndState;

class NavigationProcessState {
public:
  explicit NavigationProcessState(AppRoot::Key);
  static NavigationProcessState& instance();

  // The window's navigator, attached by the window.
  AppNavigator* navigator = nullptr;
  // The window's current route, for the log.
  QString currentRouteName;
  // The window's layers.
  LazyState<QHash<QString, QPointer<AppLayer>>> layersByName;
  // The navigator's handling of a session that ends, which spans two sessions.
  LazyState<SessionEndState> sessionEnd;
  // The navigation layout of this computer.
  bool navPrefsLoaded = false;
  // The pinned entries of this computer's navigation.
  LazyState<ValueNotifier<QStringList>> pinnedEntries;
  // The placeholder pages' fixed contents.
  LazyState<QHash<QString, QList<ComingSoonEntry>>> comingSoonEntries;
  // The placeholder pages' fixed titles, the same for every account.
  LazyState<QHash<QString, PlaceholderScreen::Title>> comingSoonTitles;
  // How placeholder pages are framed, set by the shell once at start.
  LazyState<PlaceholderScreen::Frame> comingSoonFrame;
  // The route table, set by the shell once at start.
  LazyState<QHash<QString, AppRoutes::ScreenBuilder>> routeScreens;
};
