#include "features/calls/calls_module.h"

void CallsModule::install(AppModules::Module&) {}
