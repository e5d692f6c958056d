#pragma once

#include "support/support_console_fake.h"

// The support console's staff and companies tabs for the demo account (an
// Admin): six members of the support team, one of them suspended, and five
// tenants: companies paired with their billing record, one whose two records
// disagree, one without a billing record, a suspended one, and a personal account.
void addSupportTeamDemo(SupportConsoleFake& console);
