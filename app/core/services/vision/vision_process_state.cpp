/*
 * Finds the vision state held by the current app root.
 */
#include "core/services/vision/vision_process_state.h"

VisionProcessState::VisionProcessState(AppRoot::Key) {}

VisionProcessState& VisionProcessState::instance() { return AppRoot::current().get<VisionProcessState>(); }
