#pragma once

// The demo account's covers (a curtain and a garage door) and its infrared
// remote with learned keys.

#include <QString>

class FakeBackend;

void addDemoCoversAndRemotes(FakeBackend& backend, const QString& userId);
