#pragma once

#include "demo_users.h"
#include "support/fake_call_hub.h"

#include <QJsonObject>

#include <memory>

// The call hub between the demo accounts and their ICE servers (none: the
// copies of the app find each other on the loopback).
std::unique_ptr<FakeCallHub> addCallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
// The demo's settings with test capture (no sound server or camera needed)
// and the loopback as the only local address of a call.
QJsonObject withDemoCallSettings(QJsonObject settings);
