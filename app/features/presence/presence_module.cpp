#include "features/presence/presence_module.h"

void PresenceModule::install(AppModules::Module&) {}
