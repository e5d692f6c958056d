#pragma once

// The first tab: the agent's state with start, pause and stop, a place for
// its rules, and at a glance the host in use, the provider order and the
// last run, each leading to where it is changed.

#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

#include <functional>

namespace qov_agent {

class InstructionsSection;

struct OverviewTabCallbacks {
  std::function<void()> openActivity;
  std::function<void()> openHosts;
  std::function<void()> openProvider;
};

class OverviewTab final : public QovTabPage {
  Q_OBJECT
public:
  OverviewTab(QovAgentController* controller, OverviewTabCallbacks callbacks, QWidget* parent = nullptr);

protected:
  void build(QVBoxLayout* column) override;

private:
  QWidget* stateCard();
  QWidget* glance();
  OverviewTabCallbacks m_callbacks;
  // Kept across rebuilds, with what is typed in it.
  QPointer<InstructionsSection> m_rules;
};

}  // namespace qov_agent
