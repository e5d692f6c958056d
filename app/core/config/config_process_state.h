#pragma once

// What the process keeps for the configuration. Listed in the app root's services; each state is made on first use
// and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/config/app_config.h"

#include <QString>

class ConfigProcessState {
public:
  explicit ConfigProcessState(AppRoot::Key);
  static ConfigProcessState& instance();

  // The folders of this program's run.
  QString pathsRootOverride;
  // The program's configuration.
  LazyState<std::optional<AppConfig>> currentConfig;
};
