/*
 * Installs nothing: the empty body leaves the app module unchanged.
 */
#include "features/company_agents/company_agents_module.h"

void CompanyAgentsModule::install(AppModules::Module&) {}
