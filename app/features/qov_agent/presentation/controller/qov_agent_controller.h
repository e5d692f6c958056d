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
#include "features/qov_agent/domain/qov_agent_models.h"

#include <QList>
#include <QObject>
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

  static QString humanControlError(const QovAgentApiUnavailable& failure, ControlAction action);
  static QString humanError(const QovAgentApiUnavailable& failure);
  // A failure the change outlives on this device: no answer, or one that says try later.
  static bool isTransient(const QovAgentApiUnavailable& failure);
  // The list sent for `shown`: the stored entries of kinds not shown keep their place.
  static QList<HostPreference> mergeHidden(const QList<HostPreference>& stored, const QList<HostPreference>& shown);

Q_SIGNALS:
  void changed();

private:
  struct Detail {
    QList<AgentRun> runs;
    QList<AgentHost> hosts;
    ProviderInfo providerInfo;
  };
  QCoro::Task<Detail> loadAgentDetail(QString agentId);
  static QCoro::Task<QList<AgentHost>> hostsOrPreview();
  static QCoro::Task<ProviderInfo> providersOrDefault();
  void applyPreview();
  QCoro::Task<std::optional<QString>> control(AgentState target, ControlAction action);
  QCoro::Task<std::optional<QString>> saveHostPreferences(QList<HostPreference> shown);

  QovAgentControllerPorts m_ports;
  quint64 m_generation = 0;
  bool m_loading = true;
  QovAgentDataSource m_dataSource = QovAgentDataSource::preview;
  bool m_needsAgent = false;
  bool m_creating = false;
  std::optional<AgentRecord> m_agent;
  QList<AgentRun> m_runs;
  QList<ScheduledTask> m_tasks;
  QList<AgentHost> m_hosts;
  bool m_hasHub = false;
  std::optional<AiCredits> m_credits;
  bool m_creditsLoaded = false;
  ProviderInfo m_providerInfo;
  QStringList m_providerChain;
};

}  // namespace qov_agent
