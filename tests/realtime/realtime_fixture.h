#pragma once

// Hub tests: the shared fresh world (fake clock, TLS fake backend as the API
// endpoint, in-memory secure store) with a fake hub on the backend.

#include "support/fake_hub.h"
#include "support/test_world.h"

#include <functional>

class RealtimeFixture : public TestWorld {
protected:
  // Turns the event loop until `done` or `ms` of real time passed.
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // Lets pending network traffic through without moving the clock.
  static void settle(int ms = 50) { QTest::qWait(ms); }

  FakeHub hub{backend, QStringLiteral("/TestHub")};
};
