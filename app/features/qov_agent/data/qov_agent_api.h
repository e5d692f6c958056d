#pragma once

// The client of the agent runtime under "/api/agent". Every call goes out
// without the REST client's own sign-out handling, retries and reports: a
// 401 refreshes the session once and tries once more, and never signs the
// user out. Each failure is reported once with a diagnosis and leaves as
// QovAgentApiUnavailable, the only failure that leaves this client.

#include "core/shared/services/api/api_client.h"
#include "features/qov_agent/domain/agent_action_outcome.h"
#include "features/qov_agent/domain/qov_agent_models.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>

namespace qov_agent {

class QovAgentApiUnavailable : public std::exception {
public:
  QovAgentApiUnavailable(QString message, std::optional<int> status);
  const QString& message() const { return m_message; }
  // 0 when no answer arrived; none for a failure that was no HTTP exchange.
  const std::optional<int>& status() const { return m_status; }
  // "QovAgentApiUnavailable(<status or null>): <message>"
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::optional<int> m_status;
  std::string m_what;
};

class QovAgentApi {
public:
  static constexpr const char* basePath = "/api/agent";

  static QCoro::Task<QList<AgentRecord>> getAgents();
  static QCoro::Task<AgentRecord> createAgent();
  // Only the given parts go into the body.
  static QCoro::Task<AgentRecord> updateAgent(QString id, std::optional<QList<HostPreference>> hostPreferences,
                                              std::optional<AgentSchedule> schedule);
  static QCoro::Task<AgentRecord> start(QString id);
  static QCoro::Task<AgentRecord> pause(QString id);
  static QCoro::Task<AgentRecord> stop(QString id);
  static QCoro::Task<QList<AgentHost>> getHosts();
  static QCoro::Task<ProviderInfo> getProviders();
  // Runs with an id, in answer order.
  static QCoro::Task<QList<AgentRun>> getRuns(QString agentId);

  // Tasks with an id, in answer order.
  static QCoro::Task<QList<ScheduledTask>> getTasks(QString agentId);
  static QCoro::Task<AgentActionOutcome> saveTask(QString agentId, QDateTime runAt, QString request);
  static QCoro::Task<AgentActionOutcome> confirmTask(QString agentId, QString taskId, bool approve);
  static QCoro::Task<AgentActionOutcome> resolveTask(QString agentId, QString taskId, AgentResolveAnswer answer);
  static QCoro::Task<> cancelTask(QString agentId, QString taskId);

  // The rules, by position. Each change answers the runtime's list, or
  // none when its answer carries none.
  static QCoro::Task<QStringList> getInstructions(QString agentId);
  static QCoro::Task<std::optional<QStringList>> addInstruction(QString agentId, QString text);
  static QCoro::Task<std::optional<QStringList>> editInstruction(QString agentId, int index, QString text);
  static QCoro::Task<std::optional<QStringList>> deleteInstruction(QString agentId, int index);
  static QCoro::Task<std::optional<QStringList>> replaceInstructions(QString agentId, QStringList instructions);

  // The base joined with `path` ("/agents"): a trailing "/" of the base is
  // dropped, and an empty base leaves the path as it is.
  static QString fullPath(const QString& base, const QString& path);
  // The objects of data "value", else "data", else the first of `keys` that
  // is present and not null; anything that is no list gives none.
  static QList<QJsonObject> list(const ApiResponse& response, const QStringList& keys);
  // The instruction list of an answer, or none when it carries none.
  static std::optional<QStringList> instructionsOrNull(const ApiResponse& response);
  // One event at "qov_agent_api" with the level and likely cause of the status.
  static void report(const QString& method, const QString& path, std::optional<int> status, const QString& message);
  static QString levelFor(std::optional<int> status);
  static QString likelyCause(std::optional<int> status);

private:
  static QCoro::Task<ApiResponse> request(QString path, QString method, std::optional<OrderedJson> body);
  static QCoro::Task<AgentRecord> control(QString id, QString action);
  static QCoro::Task<AgentActionOutcome> taskAction(QString path, std::optional<OrderedJson> body);
  static QString idPath(const QString& method, const QString& prefix, const QString& id, const QString& suffix = {});
};

}  // namespace qov_agent
