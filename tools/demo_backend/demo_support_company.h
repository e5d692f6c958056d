#pragma once

#include "support/support_console_fake.h"

// What the console's AI and phone lines tabs show for the demo staff
// member: a company grant on "demo-company" with its agents, connected
// systems, lines and routing, and "demo-customer"'s AI set-up and calls
// (asking that customer for access prints the code to read back).
void addSupportCompanyDemo(SupportConsoleFake& console, const QString& staff);
