/*
 * Shows the user's AI entries as a draggable list with a model picker in each row, and builds the
 * content again whenever the controller signals `changed`. A drag or a picked model goes to the
 * controller, not to the widgets, and render() then draws what the controller holds. The save
 * button in the bar, the column and the reorderable list live as long as the screen; the rest of
 * the column is thrown away and remade at each render. Saving runs as a detached task and reports
 * through a snackbar.
 */
#include "features/settings/presentation/screens/ai_priority_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "features/settings/presentation/controller/ai_priority_controller.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {

QColor priorityTint(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

// Empties the column; `keep` (the list, which carries the focus across a move) survives.
void clearPriorityColumn(QVBoxLayout* column, QWidget* keep) {
  // A stretch has no widget, so for it only the layout item is deleted. Other widgets are hidden
  // at once and deleted later, because a render may be running inside a callback of one of them,
  // such as a row's dropdown.
  while (QLayoutItem* item = column->takeAt(0)) {
    QWidget* w = item->widget();
    if (w && w != keep) {
      w->hide();
      w->deleteLater();
    }
    // The kept list is hidden too, and render() shows it again only when there are rows; on the
    // loading and empty paths it stays out of sight. Testing `keep` as well matters for stretches,
    // whose null widget would equal a null `keep`.
    if (w == keep && keep) keep->hide();
    delete item;
  }
}

}  // namespace

// The screen takes no arguments, so the builder ignores the route target and makes a fresh screen
// each time. The name must match the one used to open the page.
void AiPriorityScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiPriorityScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiPriorityScreen; });
}

// The bar button, the column and the list must all exist before the first render(), which uses
// them without a check.
AiPriorityScreen::AiPriorityScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-priority-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_controller = new AiPriorityController(this);

  m_barSave = new HalvixButton(t.text(tx::commonSave), [this] { save(); }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_barSave->setObjectName(QStringLiteral("ai-priority-bar-save"));
  m_barSave->setIcon(use_ai_parts::buttonIcon(QStringLiteral("check"), 16, c.onPrimary));
  // Hidden until render() finds unsaved changes.
  m_barSave->hide();

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  content->setMaximumWidth(760);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(12);
  // The scroll area stretches its widget to the viewport, so the width limit sits on the inner
  // widget while this outer one takes the full width and centres it.
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(centre);

  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiPriorityTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = scroll;
  options.showBack = true;
  options.actions = {m_barSave};
  auto* frame = new DashboardScaffold(std::move(options));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  // Parented to the screen and hidden until render() places it in the column: a visible child
  // outside any layout would be drawn over the page's corner. It is made once and handed new rows
  // at each render.
  m_list = new HalvixReorderableList(this);
  m_list->setObjectName(QStringLiteral("ai-priority-list"));
  m_list->hide();
  // Rows are set in the order of the controller's items, so the positions are passed on unchanged.
  connect(m_list, &HalvixReorderableList::reorderRequested, this,
          [this](int from, int slot) { m_controller->reorder(from, slot); });
  // Connected before the load starts, so no change is missed; the render by hand covers the time
  // until the first signal.
  connect(m_controller, &AiPriorityController::changed, this, [this] { render(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("ai_priority.load"));
}

// Shared by the button in the bar and the one below the list. The screen is passed to the
// coroutine as a guarded parameter, so it stays readable after the lambda object is gone and turns
// null if the screen is closed.
void AiPriorityScreen::save() {
  const QPointer<AiPriorityScreen> self(this);
  fireAndForget(
      [](QPointer<AiPriorityScreen> screen) -> QCoro::Task<> {
        const bool ok = co_await screen->m_controller->save();
        // The save may outlast the screen; without this check the snackbar would be shown on a
        // deleted widget.
        if (!screen) co_return;
        const AppLocalizations& t = AppLocalizations::of(screen.data());
        HalvixSnackbar::show(screen, ok ? t.text(tx::settingsAiPrioritySavedSnack) : t.text(tx::settingsAiPrioritySaveFailedSnack),
                             ok ? HalvixTone::success : HalvixTone::alert);
      }(self),
      QStringLiteral("ai_priority.save"));
}

// Draws the whole state anew: first the bar button, then either the spinner, or the intro with an
// optional unlock card followed by the empty state or the rows. The loading and empty branches
// return early, which leaves the list hidden.
void AiPriorityScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiPriorityController& s = *m_controller;
  // This button outlives the render, so both its visibility and its progress state are set each
  // time; otherwise it would keep those of the previous state.
  m_barSave->setVisible(s.dirty() && !s.loading());
  m_barSave->setLoading(s.saving());
  clearPriorityColumn(m_column, m_list);
  if (s.loading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-priority-loading"));
    m_column->addStretch(1);
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    return;
  }
  m_column->addWidget(use_ai_parts::notice(QStringLiteral("low_priority"), t.text(tx::settingsAiPriorityIntro), c.primary, 0.06,
                                           0.0, QStringLiteral("ai-priority-intro"), c.text));
  // The unlock card comes in addition to what follows, not in its place: a user without managed
  // access still sees rows for their own keys and local AI below it.
  if (!s.available().hasManaged()) {
    auto* hint = new QWidget;
    auto* col = new QVBoxLayout(hint);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(use_ai_parts::icon(QStringLiteral("workspace_premium"), 20, c.primary));
    head->addWidget(use_ai_parts::text(t.text(tx::settingsAiPriorityUnlockTitle), 14, 700, c.text), 1);
    col->addLayout(head);
    col->addWidget(use_ai_parts::text(t.text(tx::settingsAiPriorityUnlockBody), 12.5, 400, c.textMuted));
    auto* plans = new HalvixButton(t.text(tx::settingsAiPriorityViewPlansButton), [this] {
      PageOpener::named(this, QStringLiteral("/dashboard/subscription"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    plans->setObjectName(QStringLiteral("ai-priority-view-plans"));
    // The arrow points onward in the reading direction, so it is swapped for right-to-left
    // languages.
    plans->setIcon(use_ai_parts::buttonIcon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow_back")
                                                                                 : QStringLiteral("arrow_forward"),
                                            16, c.onPrimary));
    col->addWidget(plans, 0, Qt::AlignLeft);
    auto* surface = new HvSurface(hint);
    surface->setObjectName(QStringLiteral("ai-priority-unlock"));
    surface->setHighlighted(true);
    m_column->addWidget(surface);
  }
  if (s.items().isEmpty()) {
    // The message depends on managed access, because without it the unlock card is already shown
    // above.
    auto* empty = new HalvixEmptyState(t.text(tx::settingsAiPriorityEmptyTitle),
                                       s.available().hasManaged() ? t.text(tx::settingsAiPriorityEmptyMsgManaged)
                                                                  : t.text(tx::settingsAiPriorityEmptyMsgNoManaged),
                                       use_ai_parts::buttonIcon(QStringLiteral("hub"), 40, c.textMuted));
    empty->setObjectName(QStringLiteral("ai-priority-empty"));
    m_column->addWidget(empty);
    m_column->addStretch(1);
    return;
  }
  // A row is known by its entry's key and not by its index, since the index changes when rows are
  // moved. The handle is looked up in the card because rowCard() returns only the outer widget.
  QList<HalvixReorderableList::Row> rows;
  for (int i = 0; i < s.items().size(); ++i) {
    QWidget* card = rowCard(i);
    rows.append({s.items()[i].entry.key(), card, card->findChild<HalvixDragHandle*>()});
  }
  m_column->addWidget(m_list);
  // Undoes the hide() of clearPriorityColumn().
  m_list->show();
  m_list->setRows(rows);
  // Loading has already returned above, so unsaved changes are the only condition left here. This
  // button is made anew at each render and takes its progress state from the controller.
  if (s.dirty()) {
    auto* saveButton = new HalvixButton(t.text(tx::settingsAiPrioritySaveButton), [this] { save(); },
                                        HalvixButtonVariant::primary, HalvixButtonSize::md);
    saveButton->setObjectName(QStringLiteral("ai-priority-save"));
    saveButton->setIcon(use_ai_parts::buttonIcon(QStringLiteral("check"), 18, c.onPrimary));
    saveButton->setLoading(s.saving());
    m_column->addWidget(saveButton, 0, Qt::AlignRight);
  }
  m_column->addStretch(1);
}

// Managed is tested first, then the own key, and what is neither counts as local: (true, true)
// gives the managed tag and (false, false) the local one. Text and icon must follow the same
// order.
QWidget* AiPriorityScreen::sourceTag(bool managed, bool byo) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString text = managed ? t.text(tx::settingsAiPriorityViaHalvix) : byo ? t.text(tx::settingsAiPriorityYourKey)
                                                                       : t.text(tx::settingsAiPriorityLocal);
  auto* tag = new QWidget;
  auto* line = new QHBoxLayout(tag);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  line->addWidget(use_ai_parts::icon(managed ? QStringLiteral("cloud_done") : byo ? QStringLiteral("key")
                                                                                   : QStringLiteral("computer"),
                                     13, c.primary));
  line->addWidget(use_ai_parts::text(text, 11.5, 600, c.primary, QStringLiteral("ai-priority-source")));
  return use_ai_parts::tinted(tag, c.primary, 0.12, 0.0, QStringLiteral("ai-priority-source-tag"));
}

// The state is asked of the controller as a whole and not of one entry. A filled or hollow circle
// repeats it, so it does not rest on colour alone.
QWidget* AiPriorityScreen::presenceChip() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool live = m_controller->anyLive();
  const QColor colour = live ? c.success : c.textMuted;
  auto* chip = new QWidget;
  auto* line = new QHBoxLayout(chip);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  line->addWidget(use_ai_parts::text(live ? QStringLiteral("●") : QStringLiteral("○"), 10, 700, colour));
  line->addWidget(use_ai_parts::text(live ? t.text(tx::settingsAiPriorityLive) : t.text(tx::settingsAiOffline), 11.5, 600, colour,
                                     QStringLiteral("ai-priority-presence-text")));
  // This surface is here for the tap only: padding, background and border are cleared so that just
  // the tinted chip inside is seen.
  auto* surface = new HvSurface(use_ai_parts::tinted(chip, colour, 0.12, 0.0, QString()));
  surface->setPadding(QMargins());
  surface->setBackground(QColor(Qt::transparent));
  surface->setBorderColor(QColor(Qt::transparent));
  surface->setObjectName(QStringLiteral("ai-priority-presence"));
  surface->setOnTap([this] {
    PageOpener::screen(this, QStringLiteral("AiNodesPresenceScreen"), QStringLiteral("AiNodesPresenceScreen"));
  });
  return surface;
}

// Builds the card for one position; `index` must be valid in the controller's items. The
// references below serve while building, and the dropdown's callback takes its own copy of the
// models.
QWidget* AiPriorityScreen::rowCard(int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiPriorityItem& item = m_controller->items()[index];
  const AiSelectionEntry& e = item.entry;
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* handle = new HalvixDragHandle;
  // The provider's name comes first, even for a local entry. Without a name, a local entry gets
  // the translated text for the user's computer and any other its provider id. The drag handle
  // gets the same title as its label.
  const QString title = !e.providerName.isEmpty() ? e.providerName
                        : e.source == u"local"   ? t.text(tx::settingsAiYourComputer)
                                                 : e.providerId;
  handle->setRowLabel(title);
  head->addWidget(handle);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  QLabel* name = use_ai_parts::text(title, 14.5, 700, c.text, QStringLiteral("ai-priority-title"));
  name->setWordWrap(false);
  titleLine->addWidget(name, 0);
  // Tied to the position, not the entry: after a move the next render puts the pill on whichever
  // row is then first.
  if (index == 0)
    titleLine->addWidget(use_ai_parts::pill(t.text(tx::settingsAiPriorityDefaultPill), 11, 700, c.primary,
                                            priorityTint(c.primary, 0.14), QStringLiteral("ai-priority-default")));
  titleLine->addStretch(1);
  texts->addLayout(titleLine);
  auto* tags = new QHBoxLayout;
  tags->setSpacing(6);
  tags->addWidget(sourceTag(e.isManaged(), e.isByo()));
  if (e.source == u"local") tags->addWidget(presenceChip());
  tags->addStretch(1);
  texts->addLayout(tags);
  head->addLayout(texts, 1);
  col->addLayout(head);

  QStringList labels;
  // Finds the position of the chosen model: with ids x, y, z and z chosen it is 2. If the chosen
  // id is not among them it stays empty and the dropdown starts at 0.
  std::optional<int> selected;
  for (int m = 0; m < e.models.size(); ++m) {
    labels << e.models[m].label();
    if (e.models[m].id == item.model) selected = m;
  }
  const QPointer<AiPriorityController> controller(m_controller);
  const QList<AiSelectionModelOption> models = e.models;
  // The captured index is right only for the position this card was built for. Each render makes
  // new cards with new indices, so a card must not be reused after a move.
  auto* dropdown = new HalvixDropdown(labels, selected.value_or(0), [controller, index, models](int chosen) {
    if (controller && chosen >= 0 && chosen < models.size()) controller->setModel(index, models[chosen].id);
  }, t.text(tx::settingsAiModelLabel));
  dropdown->setObjectName(QStringLiteral("ai-priority-model"));
  auto* indent = new QHBoxLayout;
  indent->setContentsMargins(32, 0, 0, 0);
  indent->addWidget(dropdown, 1);
  col->addLayout(indent);

  auto* card = new HvSurface(inner);
  card->setObjectName(QStringLiteral("ai-priority-row-") + e.key());
  return card;
}
