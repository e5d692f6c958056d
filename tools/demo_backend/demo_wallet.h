#pragma once

#include "support/fake_backend.h"

#include <QString>

// The demo account's wallet: balances in four currencies, each with a
// history of several kinds, the currencies offered for a top-up, a web
// checkout page that sends the browser back with the app's return link,
// and two subscriptions (the AI plan and a product) for the billing page.
void addDemoWallet(FakeBackend& backend, const QString& userId);
