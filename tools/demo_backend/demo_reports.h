#pragma once

#include "demo_devices.h"
#include "support/fake_backend.h"

#include <QObject>

#include <memory>

// The reports page's week: socket events with two silences, the strips'
// connection log, energy readings every 15 minutes for the office strip's
// three sockets and forty schedule runs. The office strip also answers on
// loopback as a power strip does on the LAN (GET /socket, POST /status), and
// its device record carries that address. Call after the energy demo, whose
// readings the energy answer keeps.
std::unique_ptr<QObject> addReportsDemo(FakeBackend& backend, DemoDevices& devices);
