/*
 * Gives the subscription tests a shared fixture and the small helpers they are written with. SetUp
 * signs a user in on top of TestWorld; a test then builds replies with ok, failure and plan, hands
 * them to the backend and reads back the recorded requests. Time moves on the test clock, through
 * drive until a condition holds or through settle for a fixed span.
 */
#pragma once

// The subscription tests' world: the fake backend over TLS with a signed-in
// user, envelopes for its answers, the key order of request bodies, and the
// subscription routes answered as a small backend would.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/shared/utils/ordered_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>

class SubscriptionWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Needs the world set up by the line above, so the order matters.
    signIn(QStringLiteral("u1"));
  }

  static FakeReply ok(const QJsonValue& data = QJsonObject{}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure(const QString& message, int status = 400) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  }
  static QStringList bodyKeys(const RecordedRequest& request) {
    QStringList keys;
    // Parsed with the ordered reader because QJsonObject sorts its keys and would hide the order
    // in which they were sent.
    const auto parsed = OrderedJsonIo::parse(request.body);
    if (!parsed || !parsed->is_object()) return keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
  }
  bool drive(const std::function<bool()>& done, Millis step = Millis(5)) {
    return ::driveUntil(clock, done, kDriveLimitMs, step);
  }
  void settle() {
    // Ten steps of 30 ms move the clock 300 ms, with events handled after each step so that
    // follow-up work can start in between.
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(30));
      QCoreApplication::processEvents();
    }
  }
  static QJsonObject plan(const char* key, const char* name, int monthly, int yearly, const char* currency = "GBP",
                          const char* audience = "personal", int credits = 1000) {
    return QJsonObject{{"key", key},
                       {"name", name},
                       {"audience", audience},
                       {"limits", QJsonObject{{"aiMonthlyCredits", credits}}},
                       {"prices", QJsonArray{QJsonObject{{"currencyISO", currency}, {"monthlyMinor", monthly},
                                                         {"yearlyMinor", yearly}}}}};
  }
  static QDir shotDir(const char* area) {
    // Falls back to the system's temporary directory when the variable is not set; the area's
    // folder is created if needed.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(QLatin1String(area)));
    QDir().mkpath(dir.path());
    return dir;
  }
};
