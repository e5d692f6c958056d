#pragma once

#include "demo_users.h"
#include "support/fake_access_backend.h"

#include <memory>

// Access requests, transfers, emergency access, the ledger, the invitation
// "demo-invite" and a home with two members, between the demo's two people;
// the backend's rules on who may do what apply as in the tests.
std::unique_ptr<FakeAccessBackend> addAccessDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
