#pragma once

// What the process keeps for local AI: the on-device engine, its start, its models and their installs. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

#include <QString>

#include <optional>

class LocalAiProcessState {
public:
  explicit LocalAiProcessState(AppRoot::Key);
  static LocalAiProcessState& instance();

  // The screen starts the local AI preparation once per run.
  bool edgeAiBooted = false;
  // One entry per model file with an install under way.
  KeptState runningInstalls;
  // The on-device engine is the program's, one for every account.
  KeptState onDeviceEngine;
  // How the on-device engine is started (none in this build).
  KeptState engineStart;
  // The model folder, resolved once per run.
  std::optional<QString> modelsDir;
  // On-device AI is prepared once per run.
  KeptState initGuard;
  // Both cache keys are written together through this one chain.
  KeptState discoveryCacheChain;
  // The one chain through which every write of the user's model list passes.
  KeptState userModelsChain;
};
