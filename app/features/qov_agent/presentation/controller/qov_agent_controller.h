#pragma once

// Everything the agent screen shows, and every change made there. It reads
// the agent, its runs, the hosts and the provider note from the agent
// runtime, the provider order and credit from the AI provider service and
// the user's hubs; when the runtime does not answer it shows the preview
// data and keeps changes on this device. Changes show at once and are sent
// afterwards; a refused change goes back and answers a sentence to show.
// Owned by the agent screen.

#include "core/services/ai_platform/ai_provider_models.h"
#include "features/qov_agent/data/qov_agent_api.h"
#include "features/qov_agent/domain/agent_action_outcome.h"
#include "features/qov_agent/domain/qov_agent_models.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qov_agent {

enum class QovAgentDataSource { live, preview };

// The runtime operations and checks the controller calls, each replaceable;
// unset ones use QovAgentApi, the hub list and the AI provider service. The
// task and instruction operations join these with the Tasks tab.
struct QovAgentControllerPorts {
  std::function<QCoro::Task<AgentRecord>(QString id)> start;
  std::function<QCoro::Task<AgentRecord>(QString id)> pause;
  std::function<QCoro::Task<AgentRecord>(QString id)> stop;
  // Whether the user owns at least one hub.
  std::function<QCoro::Task<bool>()> hasHub;
  std::function<QCoro::Task<AiCredits>()> fetchCredits;
  std::function<QCoro::Task<AiChain>()> fetchChain;

  std::function<QCoro::Task<QList<ScheduledTask>>(QString agentId)> getTasks;
  std::function<QCoro::Task<AgentActionOutcome>(QString agentId, QDateTime runAt, QString request)> saveTask;
  std::function<QCoro::Task<AgentActionOutcome>(QString agentId, QString taskId, bool approve)> confirmTask;
  std::function<QCoro::Task<AgentActionOutcome>(QString agentId, QString taskId, AgentResolveAnswer answer)> resolveTask;
  std::function<QCoro::Task<>(QString agentId, QString taskId)> cancelTask;

  using InstructionCall = std::function<QCoro::Task<std::optional<QStringList>>()>;
  std::function<QCoro::Task<QStringList>(QString agentId)> getInstructions;
  std::function<QCoro::Task<std::optional<QStringList>>(QString agentId, QString text)> addInstruction;
  std::function<QCoro::Task<std::optional<QStringList>>(QString agentId, int index, QString text)> editInstruction;
  std::function<QCoro::Task<std::optional<QStringList>>(QString agentId, int index)> deleteInstruction;
  std::function<QCoro::Task<std::optional<QStringList>>(QString agentId, QStringList list)> replaceInstructions;
};

// "invalid transition a -> b" in a failure message, or none.
std::optional<AgentTransitionRejection> parseAgentTransitionRejection(const QString& message);
// The first line of a server message, none for empty, HTML and generic texts.
std::optional<QString> agentServerReason(const QString& message);
std::optional<QString> humanizeAgentServerReason(const QString& message);

class QovAgentController final : public QObject {
  Q_OBJECT
public:
  enum class ControlAction { start, pause, stop };

  explicit QovAgentController(QovAgentControllerPorts ports = {}, QObject* parent = nullptr);
  ~QovAgentController() override;

  bool loading() const { return m_loading; }
  QovAgentDataSource dataSource() const { return m_dataSource; }
  // Live, but the runs or the hosts could not be read: the sample ones stand
  // in for them, and the page says so.
  bool showsSampleStandIns() const { return m_sampleRuns || m_sampleHosts; }
  // Whether the runs, the hosts shown are the sample ones: in preview, or
  // standing in for a list that could not be read.
  bool runsAreSample() const { return m_dataSource == QovAgentDataSource::preview || m_sampleRuns; }
  bool hostsAreSample() const { return m_dataSource == QovAgentDataSource::preview || m_sampleHosts; }
  bool needsAgent() const { return m_needsAgent; }
  bool creating() const { return m_creating; }
  const std::optional<AgentRecord>& agent() const { return m_agent; }
  QList<AgentRun> runs() const { return m_runs; }
  QList<ScheduledTask> tasks() const { return m_tasks; }
  const QList<AgentHost>& hosts() const { return m_hosts; }
  bool hasHub() const { return m_hasHub; }
  const std::optional<AiCredits>& credits() const { return m_credits; }
  bool creditsLoaded() const { return m_creditsLoaded; }
  const ProviderInfo& providerInfo() const { return m_providerInfo; }
  QStringList providerChain() const { return m_providerChain; }

  // Reloads everything. Only the newest of overlapping loads applies.
  QCoro::Task<> load();
  // Each answers a sentence for the user, or none.
  QCoro::Task<std::optional<QString>> createAgent();
  QCoro::Task<std::optional<QString>> start();
  QCoro::Task<std::optional<QString>> pause();
  QCoro::Task<std::optional<QString>> stop();

  QSet<HostKind> ownedHostKinds() const;
  // The ordered host list shown: configured entries of owned kinds, then a
  // switched-off entry for each other owned host.
  QList<HostPreference> hostPreferences() const;
  std::optional<AgentHost> hostFor(HostKind kind) const;
  std::optional<HostKind> hostInUse() const;
  bool hostInUseIsFallback() const;
  QCoro::Task<std::optional<QString>> reorderHost(int from, int to);
  QCoro::Task<std::optional<QString>> toggleHost(HostKind kind, bool enabled);
  QString lastRunAt() const { return m_runs.isEmpty() ? QString() : m_runs.first().at; }
  bool halvixNeedsCredit() const;

  // The schedule in force: the agent's, else the default one.
  AgentSchedule schedule() const;
  QCoro::Task<std::optional<QString>> saveSchedule(AgentSchedule schedule);
  // "manual", "local-free", "paused" or "as-configured".
  QString autoScheduleDisposition() const;

  // Scheduled tasks, earliest first.
  bool tasksLoading() const { return m_tasksLoading; }
  bool tasksLoaded() const { return m_tasksLoaded; }
  // The last load did not reach the runtime; the list may be stale or empty.
  bool tasksLoadFailed() const { return m_tasksLoadFailed; }
  bool savingTask() const { return m_savingTask; }
  // Fetches once; later calls wait for `force` or a full reload.
  QCoro::Task<> loadTasks(bool force = false);
  // Checks and sends a new task; the outcome may ask for the user first.
  QCoro::Task<AgentActionOutcome> saveTaskGated(QString request, QDateTime when);
  QCoro::Task<AgentActionOutcome> confirmTask(QString taskId, bool approve);
  QCoro::Task<AgentActionOutcome> resolveTask(QString taskId, AgentResolveAnswer answer);
  // Shows the task canceled at once and puts it back when the runtime refuses.
  QCoro::Task<std::optional<QString>> cancelTask(QString taskId);
  static QString humanTaskError(const QovAgentApiUnavailable& failure);
  // Ascending by run time; tasks without a readable time go last.
  static QList<ScheduledTask> sortTasks(const QList<ScheduledTask>& tasks);
  // The sentence that refuses a new task, or none.
  std::optional<QString> validateSchedule(const QDateTime& when, const QString& request) const;

  // The rules the agent checks on every run, in the user's order; a rule's
  // position is how the runtime names it.
  QStringList instructions() const { return m_instructions; }
  bool instructionsLoading() const { return m_instructionsLoading; }
  bool instructionsLoaded() const { return m_instructionsLoaded; }
  bool instructionsLoadFailed() const { return m_instructionsLoadFailed; }
  bool savingInstructions() const { return m_savingInstructions; }
  // Moving rules sends the whole list, so it waits for a list that came
  // from the runtime.
  bool canReorderInstructions() const;
  QCoro::Task<> loadInstructions();
  QCoro::Task<std::optional<QString>> addInstruction(QString text);
  QCoro::Task<std::optional<QString>> editInstruction(int index, QString text);
  QCoro::Task<std::optional<QString>> removeInstruction(int index);
  QCoro::Task<std::optional<QString>> reorderInstructions(int from, int to);

  static QString humanControlError(const QovAgentApiUnavailable& failure, ControlAction action);
  static QString humanError(const QovAgentApiUnavailable& failure);
  // A failure the change outlives on this device: no answer, or one that says try later.
  static bool isTransient(const QovAgentApiUnavailable& failure);
  // The list sent for `shown`: the stored entries of kinds not shown keep their place.
  static QList<HostPreference> mergeHidden(const QList<HostPreference>& stored, const QList<HostPreference>& shown);

Q_SIGNALS:
  void changed();

private:
  // Raises one of this controller's busy flags for a piece of work and
  // lowers it, with a change, when the work ends however it ends (a throw
  // included); nothing once the controller is gone. `done` lowers it early.
  class Busy {
  public:
    Busy(QovAgentController& owner, bool QovAgentController::*flag);
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy() { done(); }
    void done();

  private:
    QPointer<QovAgentController> m_owner;
    bool QovAgentController::*m_flag;
  };

  struct Detail {
    QList<AgentRun> runs;
    QList<AgentHost> hosts;
    ProviderInfo providerInfo;
    bool sampleRuns = false;
    bool sampleHosts = false;
  };
  struct HostsRead {
    QList<AgentHost> hosts;
    bool sample = false;
  };
  QCoro::Task<Detail> loadAgentDetail(QString agentId);
  static QCoro::Task<HostsRead> hostsOrPreview();
  static QCoro::Task<ProviderInfo> providersOrDefault();
  void applyPreview();
  QCoro::Task<std::optional<QString>> control(AgentState target, ControlAction action);
  QCoro::Task<std::optional<QString>> saveHostPreferences(QList<HostPreference> shown);
  bool hasAgentId() const { return m_agent && !m_agent->id.isEmpty(); }
  ScheduledTask makeLocalTask(const QString& agentId, const QDateTime& when, const QString& request);
  void upsertTask(const ScheduledTask& task);
  QCoro::Task<std::optional<QString>> mutateInstructions(QovAgentControllerPorts::InstructionCall call,
                                                         QStringList next, QStringList previous);
  // After a change that may not have reached the runtime, or a failed load,
  // the positions shown may name other rules there: fetch the list again.
  // Answers a sentence when the change must not go ahead.
  QCoro::Task<std::optional<QString>> resyncInstructions();

  QovAgentControllerPorts m_ports;
  quint64 m_generation = 0;
  bool m_loading = true;
  QovAgentDataSource m_dataSource = QovAgentDataSource::preview;
  bool m_sampleRuns = false;
  bool m_sampleHosts = false;
  bool m_needsAgent = false;
  bool m_creating = false;
  std::optional<AgentRecord> m_agent;
  // Schedule saves as they start: only the latest one's answer or refusal
  // sets the agent, so a late answer to an earlier change does not undo a
  // later one that is already shown.
  quint64 m_scheduleSaves = 0;
  QList<AgentRun> m_runs;
  QList<ScheduledTask> m_tasks;
  QList<AgentHost> m_hosts;
  bool m_hasHub = false;
  std::optional<AiCredits> m_credits;
  bool m_creditsLoaded = false;
  ProviderInfo m_providerInfo;
  QStringList m_providerChain;

  bool m_tasksLoading = false;
  bool m_tasksLoaded = false;
  bool m_tasksLoadFailed = false;
  bool m_savingTask = false;
  qint64 m_lastLocalTaskMicros = 0;

  QStringList m_instructions;
  bool m_instructionsLoading = false;
  bool m_instructionsLoaded = false;
  bool m_instructionsLoadFailed = false;
  bool m_savingInstructions = false;
  // The list shown is the runtime's, give or take changes it confirmed.
  bool m_instructionsInSync = false;
};

}  // namespace qov_agent
