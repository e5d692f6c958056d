#pragma once

// When the agent wakes: scheduled wake-ups on an interval, the
// credit-aware automatic mode, and the events that wake it at once. Every
// control saves at once through the controller.

#include "features/qov_agent/domain/qov_agent_models.h"
#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

namespace qov_agent {

class ScheduleTab final : public QovTabPage {
  Q_OBJECT
public:
  explicit ScheduleTab(QovAgentController* controller, QWidget* parent = nullptr);

protected:
  void build(QVBoxLayout* column) override;

private:
  void save(const AgentSchedule& schedule);
};

}  // namespace qov_agent
