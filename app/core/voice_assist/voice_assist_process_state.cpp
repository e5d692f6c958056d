/*
 * Fetches the process-wide voice assistant state from the current app root.
 */
#include "core/voice_assist/voice_assist_process_state.h"

VoiceAssistProcessState::VoiceAssistProcessState(AppRoot::Key) {}

VoiceAssistProcessState& VoiceAssistProcessState::instance() { return AppRoot::current().get<VoiceAssistProcessState>(); }
