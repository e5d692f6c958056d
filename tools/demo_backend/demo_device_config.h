#pragma once

// The demo account's device pages: two power strips (one of them shared with
// the demo user), a hub, what their configuration pages ask for, and a
// device hub that confirms every socket switch the way a strip would.

#include <memory>

class FakeBackend;
class QObject;

// Serves the routes on `backend`; the returned object owns the device hub.
std::unique_ptr<QObject> addDeviceConfigDemo(FakeBackend& backend);
