#pragma once

#include "demo_users.h"
#include "support/support_console_fake.h"

#include <memory>

// The support console's backend for the demo account, which is support
// staff ("Admin"): asking a customer such as "demo-customer" for access
// prints the one-time code the customer would read back.
std::unique_ptr<SupportConsoleFake> addSupportConsoleDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
