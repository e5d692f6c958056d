#pragma once

#include "support/fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QString>

#include <memory>

// What the demo wallet holds while the demo runs: a balance and a history
// per currency, in minor units, newest history rows last.
struct DemoWalletBook {
  QHash<QString, qint64> balances;
  QHash<QString, QJsonArray> history;
};

// The demo account's wallet: balances in four currencies, each with a
// history of several kinds, the currencies offered for a top-up, a web
// checkout page that sends the browser back with the app's return link,
// and two subscriptions (the AI plan and a product) for the billing page.
// The balances and histories are read from the book it answers.
std::shared_ptr<DemoWalletBook> addDemoWallet(FakeBackend& backend, const QString& userId);
