/*
 * Registers nothing: install leaves the module it is given untouched.
 */
#include "features/spaces/spaces_module.h"

void SpacesModule::install(AppModules::Module&) {}
