/*
 * Builds the three cards that control when the agent wakes, from the controller's current
 * schedule. Each control's handler holds the schedule as it was when the column was built, makes a
 * copy with one part changed and hands it to save(). save() sends it to the controller through
 * runAction(), which shows the answer. The tab keeps no schedule of its own, so a new state
 * appears only when refresh() builds the column again.
 */
#include "features/qov_agent/presentation/widgets/schedule_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qov_agent {

ScheduleTab::ScheduleTab(QovAgentController* controller, QWidget* parent) : QovTabPage(controller, parent) {
  setObjectName(QStringLiteral("qov-schedule-tab"));
  // Called here and not in the base constructor, where build() could not yet reach this class.
  refresh();
}

void ScheduleTab::save(const AgentSchedule& schedule) {
  if (!m_controller) return;
  // Nothing waits for the result. runAction() reports a standard exception under this site name
  // itself, and the same name goes to fireAndForget().
  fireAndForget(runAction(this, m_controller->saveSchedule(schedule), QStringLiteral("qov_agent.saveSchedule")),
                QStringLiteral("qov_agent.saveSchedule"));
}

void ScheduleTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // refresh() calls build() only while the controller exists, so it is used without a check. The
  // schedule is a local copy that the handlers below capture by value, since they run long after
  // this method has returned.
  const AgentSchedule schedule = m_controller->schedule();
  // Handlers belong to child widgets and may fire late; each one checks this pointer before it
  // touches the tab.
  QPointer<ScheduleTab> self(this);

  // Scheduled wake-ups.
  {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(QovUi::text(t.text(tx::aiQovScheduledWakeUps), c.text, 12, true));
    QLabel* sub = QovUi::text(schedule.enabled
                                  ? t.text(tx::aiQovWakesEvery, qovIntervalWords(t.localeName(), schedule.intervalMinutes()))
                                  : t.text(tx::aiQovOnlyEventTriggers),
                              c.textMuted, 10.5);
    sub->setObjectName(QStringLiteral("qov-wake-summary"));
    texts->addWidget(sub);
    top->addLayout(texts, 1);
    auto* wake = new HalvixSwitch(schedule.enabled, [self, schedule](bool on) {
      // copyWith() takes its arguments by position: the interval in milliseconds, enabled, the
      // triggers, automatic mode. The handlers on this tab pass nullopt for the places before the
      // one they set.
      if (self) self->save(schedule.copyWith(std::nullopt, on));
    });
    wake->setObjectName(QStringLiteral("qov-wake-switch"));
    top->addWidget(wake, 0, Qt::AlignTop);
    col->addLayout(top);
    QStringList labels;
    for (int minutes : qovIntervalChoices()) labels.append(qovIntervalLabel(t, minutes));
    const int index = static_cast<int>(qovIntervalChoices().indexOf(schedule.intervalMinutes()));
    // indexOf() gives -1 for a stored interval that is not among the choices. The dropdown then
    // starts with nothing selected, and the stored value stays until the user picks another.
    auto* interval = new HalvixDropdown(labels, index >= 0 ? std::optional<int>(index) : std::nullopt,
                                        [self, schedule](int chosen) {
                                          // The position indexes the list of choices, so it is
                                          // checked before the lookup.
                                          if (!self || chosen < 0 || chosen >= qovIntervalChoices().size()) return;
                                          // Choices are in minutes and the schedule is saved in
                                          // milliseconds: 30 becomes 30 * 60000 = 1800000.
                                          // Widening before the multiplication keeps it out of int
                                          // range limits.
                                          const qint64 ms = qint64(qovIntervalChoices()[chosen]) * 60000;
                                          self->save(schedule.copyWith(ms));
                                        },
                                        t.text(tx::devicesConfigWakeInterval));
    interval->setObjectName(QStringLiteral("qov-interval"));
    col->addWidget(interval);
    auto* card = new HvSurface(inner);
    card->setObjectName(QStringLiteral("qov-wake-card"));
    card->setPadding(QMargins(14, 12, 14, 12));
    // The highlight follows the same flag as the switch, so the card shows at a glance whether
    // wake-ups are on.
    card->setHighlighted(schedule.enabled);
    column->addWidget(card);
  }

  // Automatic mode.
  {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(QovUi::text(t.text(tx::aiQovAutoMode), c.text, 12, true));
    texts->addWidget(QovUi::text(schedule.autoMode ? t.text(tx::aiQovAutoModeOn) : t.text(tx::aiQovAutoModeOff), c.textMuted, 10.5));
    top->addLayout(texts, 1);
    auto* automatic = new HalvixSwitch(schedule.autoMode, [self, schedule](bool on) {
      if (self) self->save(schedule.copyWith(std::nullopt, std::nullopt, std::nullopt, on));
    });
    automatic->setObjectName(QStringLiteral("qov-auto-switch"));
    top->addWidget(automatic, 0, Qt::AlignTop);
    col->addLayout(top);
    // Only "paused" is told apart here, by a warning icon with its own object name. Any other
    // disposition gets the info icon, and qovAutoNote() chooses the sentence for both.
    const QString disposition = m_controller->autoScheduleDisposition();
    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    const bool paused = disposition == u"paused";
    QLabel* noteIcon = QovUi::icon(paused ? QovUi::glyph("pause", 16, c.warning) : QovUi::glyph("info", 16, c.textMuted), 18);
    noteIcon->setObjectName(paused ? QStringLiteral("qov-auto-paused-icon") : QStringLiteral("qov-auto-info-icon"));
    note->addWidget(noteIcon, 0, Qt::AlignTop);
    QLabel* noteText = QovUi::text(qovAutoNote(t, disposition), c.textMuted, 10.5);
    noteText->setObjectName(QStringLiteral("qov-auto-note"));
    note->addWidget(noteText, 1);
    col->addLayout(note);
    auto* card = new HvSurface(inner);
    card->setObjectName(QStringLiteral("qov-auto-card"));
    card->setPadding(QMargins(14, 12, 14, 12));
    card->setHighlighted(schedule.autoMode);
    column->addWidget(card);
  }

  column->addWidget(QovUi::text(t.text(tx::aiQovEventTriggers), c.textMuted, 10, true));

  // Event triggers: triggers outside the offered six stay as they are.
  {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(QovUi::text(t.text(tx::aiQovPickEvents), c.textMuted, 10.5));
    auto* chips = new QWidget;
    auto* flow = new HalvixFlowLayout(8, 8, chips);
    for (const QString& wire : qovTriggerWires()) {
      // Selection is read from the stored triggers, while the loop runs over the offered ones; a
      // stored trigger that is not offered gets no chip.
      const bool selected = schedule.triggers.contains(wire);
      auto* chip = new HalvixChip(qovTriggerLabel(t, wire), HalvixTone::primary, selected, [self, schedule, wire] {
        if (!self) return;
        // The new list starts from all stored triggers, not from the chips, or those without a
        // chip would be lost on the first press. Repeats are dropped and the order is kept: with
        // a, x, a stored, pressing b saves a, x, b and pressing a saves x.
        QStringList next;
        for (const QString& tr : schedule.triggers)
          if (!next.contains(tr)) next.append(tr);
        if (next.contains(wire)) next.removeAll(wire);
        else next.append(wire);
        self->save(schedule.copyWith(std::nullopt, std::nullopt, next));
      });
      // An unselected chip carries a plus, so both states have an icon of the same size.
      chip->setIcon(QIcon(selected ? HalvixGlyphs::pixmap(HalvixGlyph::check, 16, c.primary)
                                   : QovUi::glyph("plus", 16, c.primary)));
      chip->setObjectName(QStringLiteral("qov-trigger-%1").arg(wire));
      flow->addWidget(chip);
    }
    col->addWidget(chips);
    auto* card = new HvSurface(inner);
    card->setObjectName(QStringLiteral("qov-triggers-card"));
    card->setPadding(QMargins(14, 12, 14, 12));
    column->addWidget(card);
  }
}

}  // namespace qov_agent
