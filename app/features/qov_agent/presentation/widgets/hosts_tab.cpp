/*
 * Builds the page of host cards from the controller's current state. The build step reads the
 * preferences in priority order, looks up the live host for each, and makes one card per
 * preference, so a card's place in the list is also its index in the preferences. Nothing here
 * changes that order or a host's state itself: a flipped switch or a dropped card is turned into a
 * controller call and run through runAction. The two helpers above the class code draw the status
 * dot and the credit notice inside a card.
 */
#include "features/qov_agent/presentation/widgets/hosts_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/runtime/async.h"
#include "core/widgets/pages/elided_label.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "features/qov_agent/presentation/widgets/qov_sample_texts.h"
#include "l10n/keys/ai.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qov_agent {

namespace {

// Offline is tested before busy, so a host that is not available gets the muted tone whatever
// `busy` says. The radius of 4 is half the fixed size of 8, which makes the square a circle. The
// dot has no parent until the caller adds it to a layout.
QWidget* hostsStatusDot(bool available, bool busy, const HalvixColors& c) {
  auto* dot = new QWidget;
  dot->setObjectName(QStringLiteral("qov-status-dot"));
  dot->setFixedSize(8, 8);
  dot->setAttribute(Qt::WA_StyledBackground);
  const QColor tone = !available ? c.textMuted : busy ? c.warning : c.success;
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(QovUi::css(tone)));
  // Keeps the colour as a property too, so it can be read back without parsing the style sheet.
  dot->setProperty("tone", tone);
  return dot;
}

// The tap handler sits on the outer surface rather than on a button, and the chevron is a plain
// picture. The handler is taken by value, so the caller keeps its own copy.
QWidget* hostsCreditCta(const AppLocalizations& t, const HalvixColors& c, std::function<void()> onTap) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(QovUi::icon(QovUi::glyph("wallet", 20, c.warning), 24));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(QovUi::text(t.text(tx::aiQovCloudNeedsCredit), c.text, 11.5, true));
  texts->addWidget(QovUi::text(t.text(tx::aiQovCloudNeedsCreditMsg), c.textMuted, 10.5));
  line->addLayout(texts, 1);
  line->addWidget(QovUi::icon(QovUi::glyph("chevron-right", 18, c.textMuted), 20));
  auto* box = new HvSurface(inner);
  box->setObjectName(QStringLiteral("qov-credit-cta"));
  box->setPadding(QMargins(12, 10, 12, 10));
  // QColor is a value, so lowering the alpha to 8 percent affects this copy alone and the border
  // below still gets the full warning colour.
  QColor fill = c.warning;
  fill.setAlphaF(0.08);
  box->setBackground(fill);
  box->setBorderColor(c.warning);
  box->setOnTap(std::move(onTap));
  return box;
}

}  // namespace

// refresh is called here and not left to the base constructor: while that one runs, virtual calls
// do not reach this class's build, and m_openSubscription is not set yet.
HostsTab::HostsTab(QovAgentController* controller, std::function<void()> openSubscription, QWidget* parent)
    : QovTabPage(controller, parent), m_openSubscription(std::move(openSubscription)) {
  setObjectName(QStringLiteral("qov-hosts-tab"));
  refresh();
}

// The empty state depends on the preferences, not on the live hosts. A preference without a live
// host still gets its card, shown as offline, so it can be switched and moved.
void HostsTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QovAgentController* ctl = m_controller;
  const QList<HostPreference> prefs = ctl->hostPreferences();
  if (prefs.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::aiQovNoHostsAvailable), t.text(tx::aiQovNoHostsMsg),
                                       QIcon(QovUi::glyph("device", 40, c.textMuted)));
    empty->setObjectName(QStringLiteral("qov-no-hosts"));
    column->addWidget(empty);
    return;
  }
  column->addWidget(QovUi::text(t.text(tx::aiQovHostsPriorityHint), c.textMuted, 11));
  // The callbacks below can outlive this call. The QPointer turns null when the page is destroyed,
  // so they test it before they read m_controller.
  QPointer<HostsTab> self(this);
  auto* list = new HalvixReorderableList;
  list->setObjectName(QStringLiteral("qov-host-list"));
  list->setSpacing(8);
  QList<HalvixReorderableList::Row> rows;
  const bool needsCredit = ctl->halvixNeedsCredit();
  for (const HostPreference& pref : prefs) {
    const QString kind = hostKindName(pref.kind);
    // Without a live host, both flags below are false and the name falls back to the label of the
    // kind. Such a card shows the offline text and no local model, while its switch still follows
    // the saved preference.
    const std::optional<AgentHost> host = ctl->hostFor(pref.kind);
    const bool available = host && host->status.available;
    const bool busy = host && host->status.busy;
    const QString name = !host                    ? QovL10n::localizedLabel(pref.kind, t)
                         : ctl->hostsAreSample() ? qovSampleText(t, host->label)
                                                 : host->label;

    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    auto* handle = new HalvixDragHandle;
    handle->setObjectName(QStringLiteral("host-handle-%1").arg(kind));
    handle->setRowLabel(name);
    line->addWidget(handle);
    line->addWidget(QovUi::icon(QovUi::kindGlyph(pref.kind, 22, c.primary), 26));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(name);
    title->setObjectName(QStringLiteral("host-name-%1").arg(kind));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(QovUi::css(c.text)));
    texts->addWidget(title);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(hostsStatusDot(available, busy, c), 0, Qt::AlignVCenter);
    QLabel* statusText = QovUi::text(!available ? t.text(tx::aiQovHostOffline) : busy ? t.text(tx::aiQovHostAvailableBusy)
                                                                              : t.text(tx::aiQovHostAvailable),
                                     c.textMuted, 10, false, false);
    statusText->setObjectName(QStringLiteral("host-status-%1").arg(kind));
    status->addWidget(statusText);
    if (host && host->hasLocalModel) {
      status->addWidget(QovUi::icon(HalvixGlyphs::pixmap(HalvixGlyph::memory, 14, c.info), 16));
      QLabel* local = QovUi::text(t.text(tx::aiQovLocalModel), c.info, 10, false, false);
      local->setObjectName(QStringLiteral("host-local-model-%1").arg(kind));
      status->addWidget(local);
    }
    status->addStretch(1);
    texts->addLayout(status);
    line->addLayout(texts, 1);
    // `pref` refers into a list that is gone once build returns, so the callback takes its own
    // copy of the kind. Since the switch names a kind and not a position, a change of order cannot
    // make it act on another host.
    const HostKind hostKind = pref.kind;
    auto* toggle = new HalvixSwitch(pref.enabled, [self, hostKind](bool on) {
      if (!self || !self->m_controller) return;
      fireAndForget(runAction(self, self->m_controller->toggleHost(hostKind, on), QStringLiteral("qov_agent.toggleHost")),
                    QStringLiteral("qov_agent.toggleHost"));
    });
    toggle->setObjectName(QStringLiteral("host-switch-%1").arg(kind));
    line->addWidget(toggle);
    col->addLayout(line);
    // Depends on the kind alone, so the notice also appears on a cloud card that is switched off
    // or offline. m_openSubscription is copied, not moved, because the next build needs it again.
    if (needsCredit && pref.kind == HostKind::cloud) col->addWidget(hostsCreditCta(t, c, m_openSubscription));

    auto* card = new HvSurface(inner);
    card->setObjectName(QStringLiteral("host-%1").arg(kind));
    card->setPadding(QMargins(10, 10, 12, 10));
    // A busy host keeps its highlight, since busy does not clear `available`. One that is enabled
    // but offline has none.
    card->setHighlighted(pref.enabled && available);
    // The key comes from the kind, so a card keeps the same key when its position changes.
    rows.append({QStringLiteral("host-%1").arg(kind), card, handle});
  }
  list->setRows(rows);
  // No preference is skipped in the loop above, so oldIndex is also the index in the preferences
  // read for this build. The drop slot is not yet a target index: finalIndex works that out from
  // both numbers before the controller gets it.
  connect(list, &HalvixReorderableList::reorderRequested, this, [self](int oldIndex, int slot) {
    if (!self || !self->m_controller) return;
    const int to = HalvixReorderableList::finalIndex(oldIndex, slot);
    fireAndForget(runAction(self, self->m_controller->reorderHost(oldIndex, to), QStringLiteral("qov_agent.reorderHost")),
                  QStringLiteral("qov_agent.reorderHost"));
  });
  column->addWidget(list);
}

}  // namespace qov_agent
