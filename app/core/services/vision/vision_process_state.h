#pragma once

// What the process keeps for the vision helpers: this computer's helper process and face models, shared by every
// account. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class VisionProcessState {
public:
  explicit VisionProcessState(AppRoot::Key);
  static VisionProcessState& instance();

  // One queue in front of the one vision helper, and one probe of its interpreter a run.
  KeptState recognition;
  // The model chosen per task is this computer's preference, resolved once per choice.
  KeptState modelSelection;
  // The face models are this computer's, fetched by one run at a time.
  KeptState modelsDownload;
  // At most one vision helper runs on this computer for the whole app.
  KeptState helperBridge;
};
