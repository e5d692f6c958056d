#include "features/billing/billing_module.h"

void BillingModule::install(AppModules::Module&) {}
