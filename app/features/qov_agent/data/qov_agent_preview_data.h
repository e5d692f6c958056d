#pragma once

// The sample agent shown while no agent runtime answers: an agent, four
// hosts, three tasks and three runs. Built afresh on every use; the task
// times count from the clock's now.

#include "features/qov_agent/domain/qov_agent_models.h"

#include <QList>

namespace qov_agent {

class QovAgentPreviewData {
public:
  static AgentRecord agent();
  static QList<AgentHost> hosts();
  static QList<ScheduledTask> tasks();
  static QList<AgentRun> runs();
};

}  // namespace qov_agent
