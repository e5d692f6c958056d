#pragma once

// The agent tests' world: user "u1" signed in (token "access-1"), the agent
// runtime on the fake backend, and the AI provider chain, credit and hub
// list answered as a user with no hub, some credit and the default chain.

#include "support/fake_agent_runtime.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "features/qov_agent/presentation/controller/qov_agent_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class QovAgentWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
    backend.on("GET", "/AiProvider/chain", ok(QJsonObject{{"chain", QJsonArray{}}, {"disableManagedFallback", false}}));
    backend.on("GET", "/AiProvider/credits", ok(QJsonObject{{"monthlyTotal", 100}, {"totalRemaining", 40}}));
    backend.on("GET", "/Hub/mine", ok(QJsonObject{{"hubs", QJsonArray{}}}));
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static constexpr const char* me = "access-1";

  // The user's running agent with the given host list and schedule.
  QJsonObject seed(const QJsonArray& hosts = {}, const QJsonObject& schedule = {}, const QString& state = "running") {
    QJsonObject config{{"name", "Qov Agent"}, {"system", "Watch the house"}};
    if (!hosts.isEmpty()) config.insert("hostPreferences", hosts);
    if (!schedule.isEmpty()) config.insert("schedule", schedule);
    return runtime.seedAgent(me, "a1", state, config);
  }
  static QJsonObject pref(const char* kind, bool enabled) { return QJsonObject{{"kind", kind}, {"enabled", enabled}}; }
  static QJsonObject host(const char* id, const char* kind, bool available = true) {
    return QJsonObject{{"id", id}, {"kind", kind}, {"label", id}, {"status", QJsonObject{{"available", available}}}};
  }
  QList<RecordedRequest> puts() const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == u"PUT" && r.path.startsWith(QStringLiteral("/api/agent/agents/"))) out.append(r);
    return out;
  }
  static QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

  FakeAgentRuntime runtime{backend};
};
