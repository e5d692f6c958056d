#pragma once

// Which AI the agent uses: it follows the provider order set for the whole
// app. Shows the resolved order, what the agent may do, and leads to the
// AI provider page.

#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

#include <functional>

namespace qov_agent {

class ProviderTab final : public QovTabPage {
  Q_OBJECT
public:
  ProviderTab(QovAgentController* controller, std::function<void()> openProvider, QWidget* parent = nullptr);

protected:
  void build(QVBoxLayout* column) override;

private:
  std::function<void()> m_openProvider;
};

}  // namespace qov_agent
