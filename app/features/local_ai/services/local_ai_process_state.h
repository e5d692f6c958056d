#pragma once

// What the process keeps for local AI: the on-device engine, its start, its models and their installs. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/async.h"
#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "features/local_ai/services/local_ai_bootstrap.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class InitGuard;

namespace localai {
class InstallStream;
class OnDeviceEngine;
}  // namespace localai

class LocalAiProcessState {
public:
  explicit LocalAiProcessState(AppRoot::Key);
  static LocalAiProcessState& instance();

  // The screen starts the local AI preparation once per run.
  bool edgeAiBooted = false;
  // One entry per model file with an install under way.
  LazyState<QHash<QString, std::weak_ptr<localai::InstallStream>>> runningInstalls;
  // The on-device engine is the program's, one for every account.
  LazyState<std::unique_ptr<localai::OnDeviceEngine>> onDeviceEngine;
  // How the on-device engine is started (none in this build).
  LazyState<localai::LocalAiEngine::Start> engineStart;
  // The model folder, resolved once per run.
  std::optional<QString> modelsDir;
  // On-device AI is prepared once per run.
  LazyState<std::unique_ptr<InitGuard>> initGuard;
  // Both cache keys are written together through this one chain.
  LazyState<AsyncMutex> discoveryCacheChain;
  // The one chain through which every write of the user's model list passes.
  LazyState<AsyncMutex> userModelsChain;
};
