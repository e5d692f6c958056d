#include "features/voice_ai/voice_ai_process_state.h"

VoiceAiProcessState::VoiceAiProcessState(AppRoot::Key) {}

VoiceAiProcessState& VoiceAiProcessState::instance() { return AppRoot::current().get<VoiceAiProcessState>(); }
