#pragma once

// What the demo's device configuration pages ask for beyond the device lists:
// a hub, the freeze state, the rename, socket and sign-out answers, and a
// device hub that confirms every socket switch the way a strip would.

#include <memory>

class FakeBackend;
class QObject;

// Serves the routes on `backend`; the returned object owns the device hub.
std::unique_ptr<QObject> addDevicePageDemo(FakeBackend& backend);
