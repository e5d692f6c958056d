/*
 * Finds the gate's state in the current app root, its owner.
 */
#include "core/local_ai/on_device_ai_process_state.h"

OnDeviceAiProcessState::OnDeviceAiProcessState(AppRoot::Key) {}

OnDeviceAiProcessState& OnDeviceAiProcessState::instance() { return AppRoot::current().get<OnDeviceAiProcessState>(); }
