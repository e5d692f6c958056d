#pragma once

// Calls tests: the shared fresh world (fake clock, TLS fake backend as the
// API endpoint, in-memory secure store) with helpers to run tasks while the
// clock moves.

#include "../realtime/background_task.h"
#include "support/test_world.h"

#include <functional>

class CallsFixture : public TestWorld {
protected:
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  static void settle(int ms = 50) { QTest::qWait(ms); }
  static FakeReply okData(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
};
