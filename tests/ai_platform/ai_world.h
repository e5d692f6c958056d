#pragma once

// The world of the AI platform tests: the fake backend with a signed-in
// user, envelopes for its answers, the raw key order of request bodies, and
// for the screens a theme root, a recording navigator and shots.

#include "support/test_world.h"

#include "core/shared/navigation/app_navigator.h"
#include "core/shared/utils/ordered_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QStringList>

#include <functional>

class AiRecordingNavigator final : public AppNavigator {
public:
  void pushNamed(const QString& route, const QVariantMap& = {}) override { pushed.append(route); }
  QStringList pushed;
};

class AiWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static FakeReply failure(const QString& message, int status = 500, const QString& code = {}) {
    QJsonObject body{{"success", false}, {"message", message}};
    if (!code.isEmpty()) body.insert("code", code);
    return FakeReply::json(body, status);
  }

  // The top-level keys of a request body in the order they were sent.
  static QStringList bodyKeys(const RecordedRequest& request) {
    QStringList keys;
    const auto parsed = OrderedJsonIo::parse(request.body);
    if (!parsed || !parsed->is_object()) return keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
  }

  bool drive(const std::function<bool()>& done, Millis step = Millis(5)) {
    return ::driveUntil(clock, done, kDriveLimitMs, step);
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(30));
      QCoreApplication::processEvents();
    }
  }
  static QDir shotDir(const char* area) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(QLatin1String(area)));
    QDir().mkpath(dir.path());
    return dir;
  }
};
