/*
 * Builds the overview page from a state card, the rules section, three rows at a glance and a
 * footer. The constructor creates the rules section and then calls refresh(); build() lays the
 * pieces out from what the controller holds at that moment. Apart from the rules section, each
 * piece is a new widget on every build, so anything that must outlast a rebuild belongs in a
 * member. A press on Start, Pause or Stop starts a controller task, while a tap on a glance row
 * calls one of the callbacks handed in by the owner.
 */
#include "features/qov_agent/presentation/widgets/overview_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/instructions_section.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qov_agent {

namespace {

// A created agent leaves the switch through break and gets the muted colour, as would a value
// outside the enum. With no default label, a compiler that checks enum switches can point out a
// state added later.
QColor overviewStateColor(AgentState state, const HalvixColors& c) {
  switch (state) {
    case AgentState::running: return c.success;
    case AgentState::paused: return c.warning;
    case AgentState::stopped: return c.alert;
    case AgentState::created: break;
  }
  return c.textMuted;
}

}  // namespace

OverviewTab::OverviewTab(QovAgentController* controller, OverviewTabCallbacks callbacks, QWidget* parent)
    : QovTabPage(controller, parent), m_callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("qov-overview-tab"));
  // The section must exist before refresh(): build() leaves out the rules when m_rules is null.
  m_rules = new InstructionsSection(controller, this);
  // Called here and not from the base constructor, where a virtual call would not yet reach this
  // class's build().
  refresh();
}

void OverviewTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  column->addWidget(stateCard());
  // m_rules is a QPointer, so it turns null if the section is destroyed, and the page is then
  // built without it.
  if (m_rules) {
    column->addWidget(m_rules);
    // Qt hides a widget whose parent is changed, so a section that was moved between builds is
    // shown again explicitly.
    m_rules->show();
  }
  column->addWidget(glance());
  auto* footer = QovUi::text(t.text(tx::aiQovOverviewFooter), c.textMuted, 11.5);
  footer->setObjectName(QStringLiteral("qov-overview-footer"));
  column->addWidget(footer);
}

// Makes the card with the state pill and the three control buttons. The state is read once at the
// top, so pill, buttons and highlight agree with each other within one build.
QWidget* OverviewTab::stateCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // With no agent loaded the state counts as created: the pill is muted, Start is offered, and
  // Pause and Stop are hidden.
  const AgentState state = m_controller->agent() ? m_controller->agent()->state : AgentState::created;
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* top = new QHBoxLayout;
  top->addWidget(QovUi::text(t.text(tx::aiQovAgentState), c.textMuted, 10, true, false), 1);
  // The sample agent's run is the preview's, not one going on: it says so
  // in the banner's words and colour.
  const bool sampleRun = state == AgentState::running && m_controller->dataSource() == QovAgentDataSource::preview;
  QWidget* pill = sampleRun ? QovUi::pill(t.text(tx::aiQovPreviewData), c.warning, true)
                            : QovUi::pill(QovL10n::localizedLabel(state, t), overviewStateColor(state, c), true);
  pill->setObjectName(QStringLiteral("qov-state-pill"));
  top->addWidget(pill);
  col->addLayout(top);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // The button callbacks hold a guarded pointer instead of this, so a press that arrives after the
  // tab is gone ends at the first check in the lambda. The same check covers a controller that no
  // longer exists.
  QPointer<OverviewTab> self(this);
  const auto action = [self](int which) {
    if (!self || !self->m_controller) return;
    QovAgentController* ctl = self->m_controller;
    // 0 starts and 1 pauses; any other number stops, so a fourth action needs its own case here.
    // The task is moved on below because a QCoro task cannot be copied.
    QCoro::Task<std::optional<QString>> task = which == 0 ? ctl->start() : which == 1 ? ctl->pause() : ctl->stop();
    fireAndForget(runAction(self, std::move(task), QStringLiteral("qov_agent.control")), QStringLiteral("qov_agent.control"));
  };
  auto* start = new HalvixButton(t.text(tx::aiQovStart), [action] { action(0); }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  start->setIcon(QIcon(QovUi::glyph("play", 18, c.onPrimary)));
  start->setObjectName(QStringLiteral("qov-start"));
  auto* pause = new HalvixButton(t.text(tx::msgPause), [action] { action(1); }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  pause->setIcon(QIcon(QovUi::glyph("pause", 18, c.text)));
  pause->setObjectName(QStringLiteral("qov-pause"));
  auto* stop = new HalvixButton(t.text(tx::settingsSttStop), [action] { action(2); }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  stop->setIcon(QIcon(QovUi::glyph("stop", 18, c.text)));
  stop->setObjectName(QStringLiteral("qov-stop"));
  // A hidden button keeps its place, so the others stay where they are.
  for (HalvixButton* b : {start, pause, stop}) {
    // Equal stretch and the expanding policy give the three buttons the same share of the row,
    // whichever of them are visible.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    b->setSizePolicy(policy);
    buttons->addWidget(b, 1);
  }
  // Running shows Pause and Stop, paused shows Start and Stop, and created or stopped shows Start
  // alone.
  start->setVisible(state != AgentState::running);
  pause->setVisible(state == AgentState::running);
  stop->setVisible(state == AgentState::running || state == AgentState::paused);
  col->addLayout(buttons);

  auto* card = new HvSurface(inner);
  card->setObjectName(QStringLiteral("qov-state-card"));
  card->setPadding(QMargins(14, 14, 14, 14));
  // The highlight marks a real run; a sample run has the running state too but stays plain, in
  // line with its warning pill.
  card->setHighlighted(state == AgentState::running && !sampleRun);
  return card;
}

// Makes the three rows for host, providers and last run. They show values and lead elsewhere;
// nothing is changed from here.
QWidget* OverviewTab::glance() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QovAgentController* ctl = m_controller;
  auto* section = new HalvixSettingsSection(t.text(tx::aiQovAtAGlance));
  section->setObjectName(QStringLiteral("qov-at-a-glance"));

  auto* host = new HalvixSettingsRow(t.text(tx::aiQovHostInUse), QIcon(QovUi::glyph("device", 20, c.primary)));
  host->setObjectName(QStringLiteral("qov-glance-host"));
  // An empty optional means no host is in use, which is a normal case with its own subtitle and
  // pill, so it must be tested before the value is read.
  const std::optional<HostKind> inUse = ctl->hostInUse();
  if (!inUse) {
    host->setSubtitle(t.text(tx::aiQovNoHostEnabled));
    host->setTrailing(QovUi::pill(t.text(tx::devicesGroupNone), c.textMuted));
  } else {
    const QString label = QovL10n::localizedLabel(*inUse, t);
    // A fallback host has its name set into the default-host wording, while the pill beside it
    // shows the bare name in both cases.
    host->setSubtitle(ctl->hostInUseIsFallback() ? t.text(tx::aiQovHostDefault, label) : label);
    host->setTrailing(QovUi::pill(label, c.info));
  }
  host->setShowChevron(true);
  host->setOnTap(m_callbacks.openHosts);
  section->addRow(host);

  auto* provider = new HalvixSettingsRow(t.text(tx::settingsAiProviderLabel), QIcon(QovUi::glyph("sparkle", 20, c.primary)));
  provider->setObjectName(QStringLiteral("qov-glance-provider"));
  const QStringList chain = ctl->providerChain();
  // An empty chain gets the general wording, so qovChainSummary() is not asked to join an empty
  // list.
  provider->setSubtitle(chain.isEmpty() ? t.text(tx::aiQovUsesProviderPriority)
                                        : t.text(tx::aiQovPriorityWithChain, qovChainSummary(t, chain)));
  provider->setTrailing(QovUi::pill(t.text(tx::aiQovInherit), c.textMuted));
  provider->setShowChevron(true);
  provider->setOnTap(m_callbacks.openProvider);
  section->addRow(provider);

  auto* last = new HalvixSettingsRow(t.text(tx::aiQovLastRun), QIcon(QovUi::glyph("refresh", 20, c.primary)));
  last->setObjectName(QStringLiteral("qov-glance-last-run"));
  // The age is worked out when the row is made, so "5 min ago" stands still until the next build.
  last->setSubtitle(qovRelative(t, ctl->lastRunAt(), Clock::instance().nowUtc()));
  last->setShowChevron(true);
  last->setOnTap(m_callbacks.openActivity);
  section->addRow(last);
  return section;
}

}  // namespace qov_agent
