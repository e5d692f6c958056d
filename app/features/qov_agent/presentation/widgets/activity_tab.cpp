/*
 * Lists the agent's runs as cards, under a switch between all runs and those with activity. Each
 * refresh reads the runs from the controller again, and the only state kept here is the chosen
 * filter, so changing it means storing it and refreshing. The page ends early in two cases:
 * without any runs it shows a notice and no filter, and when the filter hides every run it shows a
 * button that lifts it.
 */
#include "features/qov_agent/presentation/widgets/activity_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "features/qov_agent/presentation/widgets/qov_sample_texts.h"
#include "features/qov_agent/presentation/widgets/run_card.h"
#include "l10n/keys/ai.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qov_agent {


ActivityTab::ActivityTab(QovAgentController* controller, QWidget* parent) : QovTabPage(controller, parent) {
  setObjectName(QStringLiteral("qov-activity-tab"));
  // Called here and not left to the base constructor, from which a virtual call would not yet
  // reach this class's build.
  refresh();
}

void ActivityTab::setFilter(ActivityFilter filter) {
  // Choosing the current filter again changes nothing and spares a refresh.
  if (m_filter == filter) return;
  m_filter = filter;
  refresh();
}

void ActivityTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<AgentRun> runs = m_controller->runs();
  // With no runs at all a filter would have nothing to act on, so the switch is left out.
  if (runs.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::aiQovNoActivityYet), t.text(tx::aiQovNoActivityMsg),
                                       QIcon(QovUi::glyph("refresh", 40, c.textMuted)));
    empty->setObjectName(QStringLiteral("qov-no-activity"));
    column->addWidget(empty);
    return;
  }
  QPointer<ActivityTab> self(this);
  auto* segmented = new HalvixSegmented(
      m_filter == ActivityFilter::all ? QStringLiteral("all") : QStringLiteral("withActivity"),
      {{QStringLiteral("withActivity"), t.text(tx::aiQovFilterWithActivity)}, {QStringLiteral("all"), t.text(tx::aiQovFilterAllRuns)}},
      [self](const QString& key) {
        // Any key other than "all" counts as withActivity.
        if (self) self->setFilter(key == u"all" ? ActivityFilter::all : ActivityFilter::withActivity);
      });
  segmented->setObjectName(QStringLiteral("qov-activity-filter"));
  column->addWidget(QovUi::sideways(segmented));

  // Appending in the order of runs keeps the controller's order on the cards.
  QList<AgentRun> shown;
  for (const AgentRun& r : runs)
    if (m_filter == ActivityFilter::all || r.hasActivity()) shown.append(r);
  // Runs exist but none passes, which can only happen under withActivity. The switch above stays
  // visible, and the button does the same as choosing "all" there.
  if (shown.isEmpty()) {
    auto* all = new HalvixButton(t.text(tx::aiQovShowAllRuns), [self] {
      if (self) self->setFilter(ActivityFilter::all);
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    all->setObjectName(QStringLiteral("qov-show-all-runs"));
    auto* empty = new HalvixEmptyState(t.text(tx::aiQovNoRunsWithActivity), t.text(tx::aiQovNoRunsWithActivityMsg),
                                       QIcon(QovUi::glyph("eye-off", 40, c.textMuted)), all);
    empty->setObjectName(QStringLiteral("qov-no-matching-runs"));
    column->addWidget(empty);
    return;
  }
  // Shown first, then the total: with 12 runs of which 3 had activity, the label gets 3 and 12.
  QLabel* count = QovUi::text(qovCountLabel(t, static_cast<int>(shown.size()), static_cast<int>(runs.size())),
                              c.textMuted, 10, true);
  count->setObjectName(QStringLiteral("qov-runs-count"));
  column->addWidget(count);
  QList<RunCard> cards;
  cards.reserve(shown.size());
  // Asked about the runs themselves and not about the data source as a whole. Sample runs get
  // their texts translated for display; real ones are shown as they came.
  const bool sample = m_controller->runsAreSample();
  for (const AgentRun& r : shown) cards.append(RunCard(sample ? qovSampleRun(t, r) : r, t));
  auto* list = new RunList(cards);
  list->setObjectName(QStringLiteral("qov-runs"));
  column->addWidget(list);
}

}  // namespace qov_agent
