#pragma once

#include "demo_wallet.h"
#include "support/fake_backend.h"

#include <memory>

// Sending money from the demo wallet: the payment authorisation answers a
// token and the transfer the recipient's display name (the second demo
// person's name for their address or user name, else what was typed). The
// amount leaves the book's balance, with a row in its history; more than
// the balance is refused.
void addDemoWalletTransfer(FakeBackend& backend, std::shared_ptr<DemoWalletBook> book);
