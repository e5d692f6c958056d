#pragma once

// The backend's agent runtime under "/api/agent" on a FakeBackend: one
// agent per user (another user's agent answers 404), start, pause and stop
// that refuse a wrong move with "invalid transition <from> -> <to>", the
// agent's runs, the hosts and the provider note. `failWith` makes every
// route answer one status instead.

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class FakeAgentRuntime {
public:
  // `userOf` names the caller of a request; by default its bearer token.
  explicit FakeAgentRuntime(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf = {});

  // The user's agent, made as POST "/agents" would with `state` and `config`.
  QJsonObject seedAgent(const QString& user, const QString& id, const QString& state = QStringLiteral("running"),
                        const QJsonObject& config = {});
  std::optional<QJsonObject> agentOf(const QString& user) const;
  void setRuns(const QString& agentId, const QJsonArray& runs) { m_runs[agentId] = runs; }
  void setHosts(const QJsonArray& hosts) { m_hosts = hosts; }
  void setProviders(const QJsonObject& providers) { m_providers = providers; }
  // Every route answers `status` with a JSON error body; none restores them.
  void failWith(std::optional<int> status) { m_failStatus = status; }

  // Scheduled tasks by agent. A new task is pending; confirm sets it pending
  // or canceled; DELETE cancels a pending one and answers 409 for others.
  void setTasks(const QString& agentId, const QJsonArray& tasks) { m_tasks[agentId] = tasks; }
  QJsonArray tasksOf(const QString& agentId) const { return m_tasks.value(agentId); }
  // The answers of the next task POSTs (new, confirm, resolve), in order;
  // once they run out the plain behaviour answers.
  void scriptOutcomes(const QList<QJsonObject>& outcomes) { m_outcomes = outcomes; }
  // Rules by agent, by position.
  void setInstructions(const QString& agentId, const QStringList& rules) { m_instructions[agentId] = rules; }
  QStringList instructionsOf(const QString& agentId) const { return m_instructions.value(agentId); }
  // The `nth` rule change from now (1 = the next) answers `status`.
  void failInstructionChange(int nth, int status) { m_ruleFailures[m_ruleChanges + nth] = status; }

  static QString bearerOf(const RecordedRequest& request);

private:
  FakeReply handle(const RecordedRequest& request);
  FakeReply control(const QString& user, const QString& id, const QString& action);
  FakeReply tasks(const RecordedRequest& request, const QString& id, const QStringList& rest);
  FakeReply instructions(const RecordedRequest& request, const QString& id, const QStringList& rest);

  FakeBackend& m_backend;
  std::function<QString(const RecordedRequest&)> m_userOf;
  QMap<QString, QJsonObject> m_agents;  // by user
  QMap<QString, QJsonArray> m_runs;     // by agent id
  QJsonArray m_hosts;
  QJsonObject m_providers{{"mode", "inherit"}, {"note", "Uses your AI provider priority"}};
  std::optional<int> m_failStatus;
  QMap<QString, QJsonArray> m_tasks;
  QList<QJsonObject> m_outcomes;
  int m_taskSeq = 0;
  QMap<QString, QStringList> m_instructions;
  QMap<int, int> m_ruleFailures;
  int m_ruleChanges = 0;
  int m_created = 0;
};
