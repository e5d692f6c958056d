#pragma once

// What the agent did on each wake, as cards in the runtime's order, with a
// filter that hides the wakes in which it did nothing.

#include "features/qov_agent/domain/qov_agent_models.h"
#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

class AppLocalizations;
class HalvixColors;

namespace qov_agent {

enum class ActivityFilter { withActivity, all };

class ActivityTab final : public QovTabPage {
  Q_OBJECT
public:
  explicit ActivityTab(QovAgentController* controller, QWidget* parent = nullptr);
  ActivityFilter filter() const { return m_filter; }
  void setFilter(ActivityFilter filter);

protected:
  void build(QVBoxLayout* column) override;

private:
  ActivityFilter m_filter = ActivityFilter::withActivity;
};

}  // namespace qov_agent
