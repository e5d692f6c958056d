/*
 * Draws an editable provider chain from a controller's state and passes the user's edits back to
 * that controller. The controller's changed signal leads to render(), which empties the column and
 * builds it again from the current state; the reorderable list is the one widget carried over
 * between redraws. Drags, deletions and the switch call the controller directly, while adding and
 * saving are coroutines that wait for a sheet or a reply and check that the screen still exists
 * before they go on. Callbacks hold guarded pointers, since a widget or a pending task may outlive
 * what it points to.
 */
#include "features/settings/presentation/screens/ai_fallback_order_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "features/settings/presentation/controller/ai_fallback_order_controller.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Empties the column but spares `keep`, which is hidden and can be added again later. takeAt()
// hands over the layout item without touching its widget, so the two are disposed of separately. A
// stretch has no widget and just loses its item.
void clearFallbackColumn(QVBoxLayout* column, QWidget* keep) {
  while (QLayoutItem* item = column->takeAt(0)) {
    QWidget* w = item->widget();
    if (w && w != keep) {
      // Deletion is deferred because a redraw may be started by a signal from one of these very
      // widgets. Hiding first keeps the old ones from showing next to their replacements until the
      // event loop deletes them.
      w->hide();
      w->deleteLater();
    }
    // The loading and error states do not put the list back, so it must not stay visible here.
    if (w && w == keep) keep->hide();
    delete item;
  }
}

// `position` counts from one and is formatted for the current locale, so the digits and grouping
// may differ by language. The fill is the primary colour at 12% opacity behind text in the full
// colour.
QWidget* fallbackBadge(int position, const HalvixColors& c) {
  QColor fill = c.primary;
  fill.setAlphaF(0.12);
  QLabel* badge = use_ai_parts::pill(MessageFormat::formatInteger(QLocale().name(), position), 12, 700, c.primary, fill,
                                     QStringLiteral("ai-fallback-position"));
  badge->setFixedSize(26, 26);
  return badge;
}

}  // namespace

AiFallbackOrderScreen::AiFallbackOrderScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-fallback-order-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  m_controller = new AiFallbackOrderController(this);
  const settings_sub_page::Scrolling page = settings_sub_page::scrolling(this, t.text(tx::settingsAiFallbackOrderTitle), 12);
  m_column = page.column;
  // The list belongs to the screen, not to one redraw. It starts hidden because it joins the
  // column only once there are hops to draw.
  m_list = new HalvixReorderableList(this);
  m_list->setObjectName(QStringLiteral("ai-fallback-list"));
  m_list->hide();
  // The list reports the slot a row was dropped into, which is not yet the index the hop ends up
  // at; finalIndex() converts it before the controller moves anything.
  connect(m_list, &HalvixReorderableList::reorderRequested, this, [this](int from, int slot) {
    m_controller->move(from, HalvixReorderableList::finalIndex(from, slot));
  });
  // Connected before load() starts, so that a change signalled during loading is not missed. The
  // render() below draws the state the controller begins with.
  connect(m_controller, &AiFallbackOrderController::changed, this, [this] { render(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("ai_fallback_order.load"));
}

// Rebuilds the whole column for one of three states, tested in this order: loading, error, then
// the chain itself. The first two return early and show nothing but a centred spinner or message.
// Widgets made here live until the next call, so no pointer to them may be kept across redraws.
void AiFallbackOrderScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiFallbackOrderController& s = *m_controller;
  clearFallbackColumn(m_column, m_list);
  if (s.loading()) {
    m_column->addStretch(1);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-fallback-loading"));
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    return;
  }
  if (s.errorText()) {
    m_column->addStretch(1);
    QLabel* error = use_ai_parts::text(*s.errorText(), 14, 500, c.textMuted, QStringLiteral("ai-fallback-error"));
    error->setAlignment(Qt::AlignCenter);
    m_column->addWidget(error);
    m_column->addStretch(1);
    return;
  }
  m_column->addWidget(use_ai_parts::text(t.text(tx::settingsAiFallbackIntro), 13, 400, c.textMuted,
                                         QStringLiteral("ai-fallback-intro")));
  // Each card is made by hopCard(), which also puts the drag handle inside it; findChild() fetches
  // that handle so the list knows where a drag may begin. With hops A, B, A the keys end in #0, #1
  // and #2, so the two A rows stay distinct.
  QList<HalvixReorderableList::Row> rows;
  for (int i = 0; i < s.hops().size(); ++i) {
    QWidget* card = hopCard(i);
    // Two equal hops share an identity; their position tells them apart.
    rows.append({AiFallbackOrderController::identity(s.hops()[i]) + u'#' + QString::number(i), card,
                 card->findChild<HalvixDragHandle*>()});
  }
  // Clearing the column took the list out and hid it, so it has to be both added and shown again
  // before it gets its new rows.
  m_column->addWidget(m_list);
  m_list->show();
  m_list->setRows(rows);
  // This closing card is not one of the hops: it has no number, handle or delete button, and a
  // lock takes their place. It therefore cannot be dragged or removed, and comes and goes with the
  // switch below.
  if (s.alwaysFallBack()) {
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(use_ai_parts::icon(QStringLiteral("sparkle"), 20, c.primary));
    line->addWidget(use_ai_parts::text(t.text(tx::settingsAiFallbackAlwaysLast), 13.5, 600, c.text), 1);
    line->addWidget(use_ai_parts::icon(QStringLiteral("lock"), 16, c.textMuted));
    auto* net = new HvSurface(inner);
    net->setObjectName(QStringLiteral("ai-fallback-safety-net"));
    m_column->addWidget(net);
  }
  auto* switchRow = new QWidget;
  auto* switchLine = new QHBoxLayout(switchRow);
  switchLine->setContentsMargins(4, 4, 4, 4);
  auto* switchTexts = new QVBoxLayout;
  switchTexts->addWidget(use_ai_parts::text(t.text(tx::settingsAiFallbackAlwaysFallback), 14, 600, c.text));
  switchTexts->addWidget(use_ai_parts::text(t.text(tx::settingsAiFallbackGuarantee), 12, 400, c.textMuted));
  switchLine->addLayout(switchTexts, 1);
  // If the controller is gone when the switch fires, the guarded pointer is null and the callback
  // does nothing.
  const QPointer<AiFallbackOrderController> controller(m_controller);
  auto* toggle = new HalvixSwitch(s.alwaysFallBack(), [controller](bool on) {
    if (controller) controller->setAlwaysFallBack(on);
  });
  toggle->setObjectName(QStringLiteral("ai-fallback-always"));
  toggle->setAccessibleName(t.text(tx::settingsAiFallbackAlwaysFallback));
  switchLine->addWidget(toggle);
  m_column->addWidget(switchRow);

  // Both buttons start a coroutine on the screen, so they check that it still exists first.
  const QPointer<AiFallbackOrderScreen> self(this);
  auto* add = new HalvixButton(t.text(tx::settingsAiFallbackAddButton), [self] {
    if (self) fireAndForget(self->addSheet(), QStringLiteral("ai_fallback_order.add"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  add->setObjectName(QStringLiteral("ai-fallback-add"));
  add->setIcon(use_ai_parts::buttonIcon(QStringLiteral("add"), 18, c.text));
  add->setFullWidth(true);
  auto* saveButton = new HalvixButton(t.text(tx::settingsAiFallbackSaveOrderButton), [self] {
    if (self) fireAndForget(self->save(), QStringLiteral("ai_fallback_order.save"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  saveButton->setObjectName(QStringLiteral("ai-fallback-save"));
  saveButton->setIcon(use_ai_parts::buttonIcon(QStringLiteral("save"), 18, c.onPrimary));
  saveButton->setFullWidth(true);
  // The busy look is read from the controller at each redraw, not set when the button is pressed.
  saveButton->setLoading(s.saving());
  auto* buttons = new QWidget;
  auto* buttonLine = new QHBoxLayout(buttons);
  buttonLine->setContentsMargins(0, 0, 0, 0);
  buttonLine->setSpacing(12);
  buttonLine->addWidget(add, 1);
  buttonLine->addWidget(saveButton, 1);
  m_column->addWidget(buttons);
  m_column->addStretch(1);
}

// Builds the row for one hop. `index` must lie within hops(), and the reference taken from there
// is used only while building, because a later edit of the chain could make it dangle.
QWidget* AiFallbackOrderScreen::hopCard(int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiChainHop& hop = m_controller->hops()[index];
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  // Indexes start at zero and badges at one, so the hop at index 0 is shown as 1.
  line->addWidget(fallbackBadge(index + 1, c));
  line->addWidget(use_ai_parts::icon(AiFallbackOrderController::iconFor(hop.provider), 20, c.primary));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const QString title = m_controller->title(hop);
  texts->addWidget(use_ai_parts::text(title, 14, 700, c.text, QStringLiteral("ai-fallback-title")));
  texts->addWidget(use_ai_parts::text(m_controller->subtitle(hop), 12, 400, c.textMuted,
                                      QStringLiteral("ai-fallback-subtitle")));
  line->addLayout(texts, 1);
  const QPointer<AiFallbackOrderController> controller(m_controller);
  HalvixIconButtonOptions del;
  del.icon = use_ai_parts::buttonIcon(QStringLiteral("delete"), 18, c.textMuted);
  del.tooltip = t.text(tx::commonDelete);
  del.size = 36;
  // The callback remembers the position the hop had when the card was drawn. That stays right
  // because a change signal replaces the cards, and so their indexes; a card kept across a reorder
  // would delete the wrong hop.
  del.onPressed = [controller, index] {
    if (controller) controller->remove(index);
  };
  auto* remove = new HalvixIconButton(del);
  remove->setObjectName(QStringLiteral("ai-fallback-delete"));
  line->addWidget(remove);
  auto* handle = new HalvixDragHandle;
  handle->setRowLabel(title);
  line->addWidget(handle);
  auto* card = new HvSurface(inner);
  // Equal hops get equal object names here, unlike the row keys in render(), which add the
  // position.
  card->setObjectName(AiFallbackOrderController::identity(hop));
  return card;
}

// Shows the sheet and adds the chosen hop. The candidates are copied before the wait, and the same
// copy is drawn and later indexed, so the picked number still means the same entry if the chain
// changes while the sheet is open.
QCoro::Task<> AiFallbackOrderScreen::addSheet() {
  const QPointer<AiFallbackOrderScreen> self(this);
  const QList<AiFallbackCandidate> candidates = m_controller->candidates();
  const HalvixBottomSheet::ContentBuilder build = [candidates](const HalvixOverlayPresenter::Close& close) {
    return buildAddSheet(candidates, [close](int index) { close(QVariant(index)); });
  };
  const QString noTitle;
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(this, build, noTitle, true);
  // Closing without a choice ends here. An invalid QVariant would become 0 in toInt() and add the
  // first candidate, so it has to be ruled out before the conversion.
  if (!self || !picked || !picked->isValid()) co_return;
  const int index = picked->toInt();
  if (index >= 0 && index < candidates.size()) m_controller->add(candidates[index].hop);
}

// Waits for the controller, then reports the outcome. The screen may be closed meanwhile, so
// `self` is checked before anything of this object is used.
QCoro::Task<> AiFallbackOrderScreen::save() {
  const QPointer<AiFallbackOrderScreen> self(this);
  const AiFallbackOrderController::SaveOutcome outcome = co_await m_controller->save();
  if (!self) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  switch (outcome) {
    case AiFallbackOrderController::SaveOutcome::saved: {
      MessageService::show(t.text(tx::settingsAiFallbackSavedMsg));
      Navigator* navigator = Navigator::of(this);
      // The page closes only after a successful save and only if there is a page to go back to.
      // After the other outcomes it stays open with the user's order still in place.
      if (navigator && navigator->canPop()) navigator->pop();
      break;
    }
    case AiFallbackOrderController::SaveOutcome::refused:
      MessageService::show(t.text(tx::settingsAiFallbackSaveFailedShort));
      break;
    case AiFallbackOrderController::SaveOutcome::failed:
      MessageService::show(t.text(tx::settingsAiFallbackSaveFailed));
      break;
  }
}

// Being static, it has no screen to ask, so texts and colours are looked up without a widget. The
// index passed to `pick` is the position in `candidates`, which the caller must use with the same
// list.
QWidget* AiFallbackOrderScreen::buildAddSheet(const QList<AiFallbackCandidate>& candidates,
                                              const std::function<void(int)>& pick) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const HalvixColors c = hv();
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("ai-fallback-add-sheet"));
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  // With nothing left to add, the sheet holds a single note and `pick` is never called.
  if (candidates.isEmpty()) {
    col->addWidget(use_ai_parts::text(t.text(tx::settingsAiFallbackNoMoreProviders), 13.5, 400, c.textMuted,
                                      QStringLiteral("ai-fallback-add-none")));
    return body;
  }
  col->addWidget(use_ai_parts::text(t.text(tx::settingsAiFallbackAddButton), 16, 700, c.text));
  col->addSpacing(6);
  for (int i = 0; i < candidates.size(); ++i) {
    const AiFallbackCandidate& cand = candidates[i];
    auto* row = new HalvixPressable;
    row->setObjectName(QStringLiteral("ai-fallback-candidate-") + QString::number(i));
    row->setName(cand.title);
    row->setAccessibleDescription(cand.subtitle);
    // `pick` is captured by value: the parameter is a reference that may be gone by the time a row
    // is pressed, long after this function has returned.
    row->setOnActivate([pick, i] { pick(i); });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 8, 6, 8);
    line->setSpacing(10);
    line->addWidget(use_ai_parts::icon(AiFallbackOrderController::iconFor(cand.hop.provider), 20, c.primary));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(use_ai_parts::text(cand.title, 14, 600, c.text));
    texts->addWidget(use_ai_parts::text(cand.subtitle, 12, 400, c.textMuted,
                                        QStringLiteral("ai-fallback-candidate-subtitle")));
    line->addLayout(texts, 1);
    col->addWidget(row);
  }
  return body;
}
