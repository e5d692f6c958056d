#pragma once

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>

// Readings, temperatures and the AI box's answers for the demo account.
void addDemoEnergy(FakeBackend& backend);
// The power readings of every demo socket, two minutes apart, in [from, to].
QJsonArray demoEnergyPowerRows(const QDateTime& from, const QDateTime& to);
