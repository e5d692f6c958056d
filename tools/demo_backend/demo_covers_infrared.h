#pragma once

// The demo account's covers (a curtain and a garage door) and its infrared
// remotes (a TV and an air conditioner), which keep the keys taught to them
// and their key plans.

#include <QJsonObject>
#include <QString>

#include <functional>

class FakeBackend;

// The hub that sends and learns the remotes' signals (demo_device_page.cpp
// answers its listening over the device hub).
inline constexpr const char* kDemoIrController = "demo-hub";

// How often the covers report where they stand, well inside the time after
// which a cover that has not reported reads as offline.
inline constexpr int kDemoCoverReportMs = 30000;

// Sends a device's report on the broker: device id, its topic, the reading.
using DemoDeviceReport = std::function<void(const QString& deviceId, const QString& topic, const QJsonObject& reading)>;

void addDemoCoversAndRemotes(FakeBackend& backend, const QString& userId, DemoDeviceReport report);

// A remote's key plan ("enabled", "dayEnabled", "schedule"), carried in its
// record (demo_automation.cpp keeps what the schedule page saves). False for
// a remote the demo does not have.
bool setDemoRemotePlan(const QString& irId, const QJsonObject& plan);
