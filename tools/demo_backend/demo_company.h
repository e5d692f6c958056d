#pragma once

#include "demo_users.h"
#include "support/company_runtime_fake.h"

#include <memory>

// The demo account starts without a company: the company page shows the
// sample company under its notice and offers to create one. A company
// created there (say "Demo Works") becomes the account's org space and the
// page reloads with its own team, servers, plan, lines and calls. Replaces
// the account's "/spaces" and "/orgs", so it comes after every demo that
// sets them.
std::unique_ptr<CompanyRuntimeFake> addCompanyDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
