#pragma once

// The demo account's location history: a day of positions every 30 s over a
// small town, with two gaps in the recording, answered for any range; and a
// new live position pushed every 10 s over the device hub.

#include <QString>

#include <memory>

class FakeBackend;
class FakeHub;
class QObject;

// The returned object owns the live position's timer.
std::unique_ptr<QObject> addDemoLocation(FakeBackend& backend, FakeHub& hub, const QString& userId);
