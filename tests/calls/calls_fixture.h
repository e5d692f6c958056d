#pragma once

// Calls tests: the shared fresh world (fake clock, TLS fake backend as the
// API endpoint, in-memory secure store) with helpers to run tasks while the
// clock moves.

#include "../realtime/background_task.h"
#include "support/fake_call_hub.h"
#include "support/test_world.h"

#include <QJsonArray>

#include <functional>

class CallsFixture : public TestWorld {
protected:
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  static void settle(int ms = 50) { QTest::qWait(ms); }
  static FakeReply okData(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // Accounts that call each other: no ICE servers, and "u1" is Ada
  // Lovelace while anyone else is what `profileOf` makes of their id.
  void serveCallers(FakeCallHub& calls, const std::function<QJsonObject(const QString&)>& profileOf) {
    calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    backend.on("GET", "/User/get", [&calls, profileOf](const RecordedRequest& r) {
      const QString user = calls.userOfRequest(r);
      return okData(user == u"u1" ? QJsonObject{{"id", "u1"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}}
                                  : profileOf(user));
    });
  }
};
