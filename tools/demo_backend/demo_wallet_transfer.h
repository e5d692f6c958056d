#pragma once

#include "support/fake_backend.h"

// Sending money from the demo wallet: the payment authorisation answers a
// token and the transfer the recipient's display name (the second demo
// person's name for their address or user name, else what was typed).
void addDemoWalletTransfer(FakeBackend& backend);
