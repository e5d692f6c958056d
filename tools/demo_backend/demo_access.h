#pragma once

#include "demo_users.h"
#include "support/fake_access_backend.h"

#include <memory>

// Access requests, transfers, emergency access, the ledger, the invitations
// "demo-invite" (devices) and "demo-company-invite" (a company), invitations
// made for the first person's devices on any channel, and a home with two members, between the demo's two people;
// the backend's rules on who may do what apply as in the tests.
std::unique_ptr<FakeAccessBackend> addAccessDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
