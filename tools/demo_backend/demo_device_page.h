#pragma once

// What the demo's device configuration pages ask for beyond the device lists:
// a hub, the freeze state, the rename, socket and sign-out answers, and a
// device hub that confirms every socket switch the way a strip would.

#include <QString>

#include <functional>
#include <memory>

class FakeBackend;
class QObject;

// Serves the routes on `backend`; the returned object owns the device hub.
// `switched` hears every socket the page switches over the device hub, as the
// strip itself would report it.
using DemoSocketSwitched = std::function<void(const QString& deviceId, const QString& socketId, bool status)>;
std::unique_ptr<QObject> addDevicePageDemo(FakeBackend& backend, DemoSocketSwitched switched = {});
