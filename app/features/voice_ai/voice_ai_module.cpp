#include "features/voice_ai/voice_ai_module.h"

void VoiceAiModule::install(AppModules::Module&) {}
