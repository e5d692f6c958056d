#pragma once

// Where the agent may run, in priority order: one card per host kind with
// its live status and a switch, put in order by dragging. The cloud card
// leads to the AI subscription page when the cloud lacks credit.

#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

#include <functional>

namespace qov_agent {

class HostsTab final : public QovTabPage {
  Q_OBJECT
public:
  HostsTab(QovAgentController* controller, std::function<void()> openSubscription, QWidget* parent = nullptr);

protected:
  void build(QVBoxLayout* column) override;

private:
  std::function<void()> m_openSubscription;
};

}  // namespace qov_agent
