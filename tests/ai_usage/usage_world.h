#pragma once

// The world of the usage tests: the TLS fake backend with user "u1" signed
// in, and envelopes for its answers.

#include "support/test_world.h"

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QStringList>

class UsageWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static FakeReply down() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 503); }

  static QStringList bodyKeys(const RecordedRequest& request) {
    QStringList keys;
    const auto parsed = OrderedJsonIo::parse(request.body);
    if (!parsed || !parsed->is_object()) return keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
  }
};
