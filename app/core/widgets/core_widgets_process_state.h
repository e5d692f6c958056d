#pragma once

// What the process keeps for the core widgets: the map's tiles and the dashboard shell's tabs. Listed in the app
// root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/widgets/dashboard/dashboard_shell.h"

struct MapTileMemory;

class CoreWidgetsProcessState {
public:
  explicit CoreWidgetsProcessState(AppRoot::Key);
  static CoreWidgetsProcessState& instance();

  // Tiles are the same pictures for every view and account, so a second view (full screen) draws at once what the
  // first one fetched.
  LazyState<MapTileMemory> mapTileMemory;
  // Whether this run has already trimmed the tile folder.
  bool mapTileFolderTrimmed = false;
  // The shell's tabs, set once at start.
  LazyState<QHash<QString, DashboardShell::TabBuilder>> shellTabBuilders;
};
