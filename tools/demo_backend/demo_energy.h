#pragma once

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>

// Readings and the AI box's answers for the demo account (its temperatures are
// the device logs', demo_device_logs.h).
void addDemoEnergy(FakeBackend& backend);
// The power readings of every demo socket, two minutes apart, in [from, to].
QJsonArray demoEnergyPowerRows(const QDateTime& from, const QDateTime& to);
