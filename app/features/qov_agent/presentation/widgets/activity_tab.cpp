#include "features/qov_agent/presentation/widgets/activity_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qov_agent {

namespace {

QWidget* activityStep(const QString& title, const char* asset, const QColor& tone, const QString& body,
                      const QStringList& extra, const HalvixColors& c) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  QLabel* badge = QovUi::icon(QovUi::glyph(asset, 16, tone), 28);
  QColor fill = tone;
  fill.setAlphaF(0.14);
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(QovUi::css(fill)));
  line->addWidget(badge, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(QovUi::text(title.toUpper(), c.textMuted, 9, true));
  texts->addWidget(QovUi::text(body, c.text, 11.5));
  for (const QString& e : extra) {
    QLabel* mono = QovUi::text(e, c.textMuted, 10);
    QFont f = mono->font();
    f.setFamily(QStringLiteral("DejaVu Sans Mono"));
    mono->setFont(f);
    texts->addWidget(mono);
  }
  line->addLayout(texts, 1);
  return row;
}

QColor activityOutcomeColor(RunOutcome outcome, const HalvixColors& c) {
  switch (outcome) {
    case RunOutcome::error: return c.alert;
    case RunOutcome::partial: return c.warning;
    case RunOutcome::success: break;
  }
  return c.success;
}

}  // namespace

ActivityTab::ActivityTab(QovAgentController* controller, QWidget* parent) : QovTabPage(controller, parent) {
  setObjectName(QStringLiteral("qov-activity-tab"));
  refresh();
}

void ActivityTab::setFilter(ActivityFilter filter) {
  if (m_filter == filter) return;
  m_filter = filter;
  refresh();
}

void ActivityTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<AgentRun> runs = m_controller->runs();
  if (runs.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.aiQovNoActivityYet(), t.aiQovNoActivityMsg(),
                                       QIcon(QovUi::glyph("refresh", 40, c.textMuted)));
    empty->setObjectName(QStringLiteral("qov-no-activity"));
    column->addWidget(empty);
    return;
  }
  QPointer<ActivityTab> self(this);
  auto* segmented = new HalvixSegmented(
      m_filter == ActivityFilter::all ? QStringLiteral("all") : QStringLiteral("withActivity"),
      {{QStringLiteral("withActivity"), t.aiQovFilterWithActivity()}, {QStringLiteral("all"), t.aiQovFilterAllRuns()}},
      [self](const QString& key) {
        if (self) self->setFilter(key == u"all" ? ActivityFilter::all : ActivityFilter::withActivity);
      });
  segmented->setObjectName(QStringLiteral("qov-activity-filter"));
  column->addWidget(QovUi::sideways(segmented));

  QList<AgentRun> shown;
  for (const AgentRun& r : runs)
    if (m_filter == ActivityFilter::all || r.hasActivity()) shown.append(r);
  if (shown.isEmpty()) {
    auto* all = new HalvixButton(t.aiQovShowAllRuns(), [self] {
      if (self) self->setFilter(ActivityFilter::all);
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    all->setObjectName(QStringLiteral("qov-show-all-runs"));
    auto* empty = new HalvixEmptyState(t.aiQovNoRunsWithActivity(), t.aiQovNoRunsWithActivityMsg(),
                                       QIcon(QovUi::glyph("eye-off", 40, c.textMuted)), all);
    empty->setObjectName(QStringLiteral("qov-no-matching-runs"));
    column->addWidget(empty);
    return;
  }
  QLabel* count = QovUi::text(qovCountLabel(t, static_cast<int>(shown.size()), static_cast<int>(runs.size())),
                              c.textMuted, 10, true);
  count->setObjectName(QStringLiteral("qov-runs-count"));
  column->addWidget(count);
  int index = 0;
  for (const AgentRun& r : shown) {
    QWidget* card = runCard(r, t, c);
    card->setObjectName(QStringLiteral("qov-run-%1").arg(index++));
    column->addWidget(card);
  }
}

QWidget* ActivityTab::runCard(const AgentRun& run, const AppLocalizations& t, const HalvixColors& c) {
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  QLabel* time = QovUi::text(qovRunTime(run.at), c.text, 12, true, false);
  time->setObjectName(QStringLiteral("qov-run-time"));
  header->addWidget(time);
  if (run.durationMs > 0) {
    QLabel* duration = QovUi::text(t.aiQovDurationMs(static_cast<int>(run.durationMs)), c.textMuted, 10, false, false);
    duration->setObjectName(QStringLiteral("qov-run-duration"));
    header->addWidget(duration);
  }
  header->addStretch(1);
  header->addWidget(QovUi::pill(QovL10n::localizedLabel(run.outcome, t), activityOutcomeColor(run.outcome, c)));
  col->addLayout(header);

  QString decided = QovL10n::localizedLabel(run.decision, t);
  if (!run.detail.isEmpty()) decided += QStringLiteral(" — ") + run.detail;
  QStringList tools;
  QStringList calls;
  for (const RunAction& a : run.actions) {
    tools.append(a.tool);
    QString line = a.tool + u'(' + a.args + u')';
    if (!a.result.isEmpty()) line += QStringLiteral(" → ") + a.result;
    calls.append(line);
  }
  QWidget* received = activityStep(t.walletTxnReceived(), "wifi", c.info, qovReceivedText(run.received), {}, c);
  received->setObjectName(QStringLiteral("qov-run-received"));
  col->addWidget(received);
  col->addWidget(activityStep(t.aiQovDecided(), "swap", c.primary, decided, {}, c));
  QWidget* acted = activityStep(t.aiQovActed(), "hand", c.success,
                                tools.isEmpty() ? t.aiQovNoToolsCalled() : tools.join(QStringLiteral(", ")), calls, c);
  acted->setObjectName(QStringLiteral("qov-run-acted"));
  col->addWidget(acted);
  col->addWidget(activityStep(t.aiQovWhy(), "lamp-table", c.warning,
                              run.why.isEmpty() ? QStringLiteral("—") : run.why, {}, c));
  if (!run.error.isEmpty()) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("qov-run-error"));
    box->setAttribute(Qt::WA_StyledBackground);
    QColor fill = c.alert;
    fill.setAlphaF(0.10);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(QovUi::css(fill)));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(10, 8, 10, 8);
    line->addWidget(QovUi::icon(QovUi::glyph("error", 16, c.alert), 20), 0, Qt::AlignTop);
    QLabel* text = QovUi::text(run.error, c.alert, 11);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QovUi::css(c.alert)));
    line->addWidget(text, 1);
    col->addWidget(box);
  }
  auto* card = new HvSurface(inner);
  card->setPadding(QMargins(14, 12, 14, 12));
  return card;
}

}  // namespace qov_agent
