#pragma once

// What the process keeps for the vision helpers: this computer's helper process and face models, shared by every
// account. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

struct FaceHelperBridgeState;
struct FaceModelSelection;
struct FaceModelsDownloadState;
struct FaceRecognitionState;

class VisionProcessState {
public:
  explicit VisionProcessState(AppRoot::Key);
  static VisionProcessState& instance();

  // One queue in front of the one vision helper, and one probe of its interpreter a run.
  LazyState<FaceRecognitionState> recognition;
  // The model chosen per task is this computer's preference, resolved once per choice.
  LazyState<FaceModelSelection> modelSelection;
  // The face models are this computer's, fetched by one run at a time.
  LazyState<FaceModelsDownloadState> modelsDownload;
  // At most one vision helper runs on this computer for the whole app.
  LazyState<FaceHelperBridgeState> helperBridge;
};
