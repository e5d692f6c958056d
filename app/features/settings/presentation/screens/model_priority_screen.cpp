/*
 * Draws this computer's models as draggable cards and redraws them whole whenever the controller
 * changes. Both constructors create the controller and then run build(), which sets up the page
 * once, draws it and starts the first load. From then on the `changed` signal leads to render(),
 * which empties the column and makes new cards from the inventory, so a card holds no state worth
 * keeping. Reordering, loading and sharing go to the controller, while a test opens a dialog and
 * reloads the inventory afterwards. The reorderable list is the one widget reused between renders.
 */
#include "features/settings/presentation/screens/model_priority_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/runtime/async.h"
#include "features/local_ai/domain/model_meta.h"
#include "features/settings/presentation/controller/model_priority_controller.h"
#include "features/settings/presentation/engine/test_model_dialog.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Taking an item out of a layout hands over the item but not its widget, so the two are released
// separately. The widgets go through deleteLater() because a render may be set off from inside a
// card's own click handler, and that widget must live until the handler has returned. Stretches
// have no widget, hence the null checks.
void clearModelColumn(QVBoxLayout* column, QWidget* keep) {
  while (QLayoutItem* item = column->takeAt(0)) {
    QWidget* w = item->widget();
    if (w && w != keep) {
      w->hide();
      w->deleteLater();
    }
    // The kept list loses its layout item but stays a child of the screen. Without hiding, it
    // would remain visible at its old place when render() stops at the spinner or the empty
    // notice.
    if (w && w == keep) keep->hide();
    delete item;
  }
}

// The colour comes by value, so the theme colour of the caller keeps its own alpha.
QColor modelTint(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

}  // namespace

ModelPriorityScreen::ModelPriorityScreen(QWidget* parent) : QWidget(parent) {
  m_controller = new ModelPriorityController(ModelInventoryService(), this);
  build();
}

ModelPriorityScreen::ModelPriorityScreen(ModelInventoryService service, QWidget* parent) : QWidget(parent) {
  m_controller = new ModelPriorityController(std::move(service), this);
  build();
}

void ModelPriorityScreen::build() {
  setObjectName(QStringLiteral("model-priority-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const settings_sub_page::Scrolling page = settings_sub_page::scrolling(this, t.text(tx::settingsAiPriorityTitle), 12);
  m_column = page.column;
  m_list = new HalvixReorderableList(this);
  m_list->setObjectName(QStringLiteral("model-priority-list"));
  m_list->hide();
  const QPointer<ModelPriorityController> controller(m_controller);
  // The row and slot go on exactly as the list reports them; any index correction is up to the
  // controller.
  connect(m_list, &HalvixReorderableList::reorderRequested, this, [controller](int from, int slot) {
    if (controller) fireAndForget(controller->reorder(from, slot), QStringLiteral("model_priority.reorder"));
  });
  // Connected before load() starts, so that even a change signalled synchronously from it reaches
  // render().
  connect(m_controller, &ModelPriorityController::changed, this, [this] { render(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("model_priority.load"));
}

void ModelPriorityScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Clearing comes before the branches, so each early return below leaves a column with only its
  // own content.
  clearModelColumn(m_column, m_list);
  if (m_controller->loading()) {
    // Equal stretches above and below keep the spinner in the vertical middle.
    m_column->addStretch(1);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("model-priority-loading"));
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    return;
  }
  m_column->addWidget(use_ai_parts::notice(QStringLiteral("sort"), t.text(tx::settingsModelPriorityIntro), c.primary, 0.06,
                                           0.0, QStringLiteral("model-priority-intro"), c.text));
  // The controller may have no inventory; that counts as an empty list and ends in the empty
  // notice below.
  const QList<InventoryModel> models = m_controller->inventory() ? m_controller->inventory()->models()
                                                                 : QList<InventoryModel>();
  if (models.isEmpty()) {
    QLabel* empty = use_ai_parts::text(t.text(tx::settingsModelPriorityEmpty), 13, 400, c.textMuted);
    auto* surface = new HvSurface(empty);
    surface->setObjectName(QStringLiteral("model-priority-empty"));
    m_column->addWidget(surface);
    m_column->addStretch(1);
    return;
  }
  QList<HalvixReorderableList::Row> rows;
  for (int i = 0; i < models.size(); ++i) {
    QWidget* card = modelCard(i);
    // The handle is nested inside the card, and findChild() searches all levels. modelCard() makes
    // exactly one handle per card, so the match is unambiguous.
    rows.append({models[i].key(), card, card->findChild<HalvixDragHandle*>()});
  }
  m_column->addWidget(m_list);
  // clearModelColumn() hid the list explicitly, and adding it to the layout again does not undo
  // that.
  m_list->show();
  m_list->setRows(rows);
  m_column->addStretch(1);
}

// Needs a non-null inventory and an index within its models. render() guarantees both by calling
// it only while looping over that same list.
QWidget* ModelPriorityScreen::modelCard(int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A copy, because the button handlers below capture the model and may run after the inventory
  // has been replaced.
  const InventoryModel model = m_controller->inventory()->models()[index];
  const bool busy = m_controller->isBusy(model.key());
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* handle = new HalvixDragHandle;
  handle->setRowLabel(model.label);
  head->addWidget(handle);
  QLabel* name = use_ai_parts::text(model.label, 14.5, 700, c.text, QStringLiteral("model-priority-label"));
  name->setWordWrap(false);
  head->addWidget(name, 1);
  // The first position alone makes a model the default. As the cards are rebuilt on each render,
  // the pill follows whichever model is on top after a reorder.
  if (index == 0)
    head->addWidget(use_ai_parts::pill(t.text(tx::settingsModelPriorityDefault), 11, 700, c.accent, modelTint(c.accent, 0.14),
                                       QStringLiteral("model-priority-default")));
  col->addLayout(head);

  auto* tags = new QHBoxLayout;
  tags->setSpacing(6);
  tags->addWidget(use_ai_parts::pill(engineLabel(t, model.engine), 11, 600, c.accent, modelTint(c.accent, 0.12),
                                     QStringLiteral("model-priority-engine")));
  const QColor loadedColour = model.loaded ? c.success : c.textMuted;
  tags->addWidget(use_ai_parts::icon(model.loaded ? QStringLiteral("flash_on") : QStringLiteral("flash_off"), 14,
                                     loadedColour));
  tags->addWidget(use_ai_parts::text(model.loaded ? t.text(tx::settingsModelPriorityLoaded) : t.text(tx::settingsModelPriorityNotLoaded),
                                     11.5, 600, loadedColour, QStringLiteral("model-priority-loaded")));
  const QString size = localai::ModelMeta(model.ramMb, model.contextTokens).label(t);
  // The label can come back empty; skipping it then avoids a blank tag with spacing on both sides.
  if (!size.isEmpty())
    tags->addWidget(use_ai_parts::text(size, 11.5, 400, c.textMuted, QStringLiteral("model-priority-size")));
  tags->addWidget(use_ai_parts::icon(QStringLiteral("devices"), 14, c.textMuted));
  tags->addWidget(use_ai_parts::text(t.text(tx::settingsModelPriorityThisDevice), 11.5, 400, c.textMuted));
  tags->addStretch(1);
  col->addLayout(tags);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  const QPointer<ModelPriorityScreen> self(this);
  auto* testButton = new HalvixButton(t.text(tx::settingsModelTest), [self, model] {
    if (self) self->test(model);
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  testButton->setObjectName(QStringLiteral("model-priority-test"));
  testButton->setIcon(use_ai_parts::buttonIcon(QStringLiteral("play_arrow"), 16, c.text));
  testButton->setEnabled(!busy);
  buttons->addWidget(testButton);
  // A model that cannot be loaded gets no load button at all, only the test button.
  if (ModelPriorityController::canLoad(model)) {
    const QPointer<ModelPriorityController> controller(m_controller);
    auto* loadButton = new HalvixButton(model.loaded ? t.text(tx::settingsModelPriorityUnload) : t.text(tx::settingsModelPriorityLoad),
                                        [controller, model] {
      // The handler passes on the model as it was when the card was drawn, including its loaded
      // flag, so the card depends on being redrawn after each change.
      if (controller) fireAndForget(controller->toggleLoaded(model), QStringLiteral("model_priority.toggle_loaded"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    loadButton->setObjectName(QStringLiteral("model-priority-load"));
    loadButton->setIcon(use_ai_parts::buttonIcon(model.loaded ? QStringLiteral("eject") : QStringLiteral("bolt"), 16,
                                                 c.text));
    loadButton->setLoading(busy);
    buttons->addWidget(loadButton);
  }
  buttons->addStretch(1);
  col->addLayout(buttons);

  auto* share = new QHBoxLayout;
  share->addWidget(use_ai_parts::icon(QStringLiteral("devices"), 16, c.textMuted));
  share->addWidget(use_ai_parts::text(t.text(tx::settingsModelPriorityOnOtherDevices), 12.5, 500, c.text), 1);
  const QPointer<ModelPriorityController> controller(m_controller);
  const QString key = model.key();
  // The starting position is read from the shared keys on each render. The handler holds the key
  // instead of the model, as the key is all that sharing needs.
  auto* toggle = new HalvixSwitch(m_controller->sharedKeys().contains(key), [controller, key](bool on) {
    if (controller) controller->toggleShared(key, on);
  });
  toggle->setObjectName(QStringLiteral("model-priority-shared"));
  toggle->setAccessibleName(t.text(tx::settingsModelPriorityOnOtherDevices));
  share->addWidget(toggle);
  col->addLayout(share);

  auto* card = new HvSurface(inner);
  card->setObjectName(QStringLiteral("model-priority-row-") + key);
  return card;
}

// The reference may point into the handler of a button that a later render deletes, so the needed
// strings are copied out before anything asynchronous starts.
void ModelPriorityScreen::test(const InventoryModel& model) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QPointer<ModelPriorityScreen> self(this);
  const QString engine = engineId(model.engine);
  const QString label = engineLabel(t, model.engine);
  const QString id = model.model;
  // The coroutine gets its data as parameters and captures nothing. Parameters are copied into the
  // coroutine frame, whereas captures would live in the temporary lambda, which is gone once this
  // statement ends, long before the dialog closes.
  fireAndForget(
      [](QPointer<ModelPriorityScreen> screen, QString engineIdText, QString engineLabelText,
         QString modelId) -> QCoro::Task<> {
        const QString noHost;
        co_await TestModelDialog::show(screen, engineIdText, engineLabelText, modelId, noHost, true);
        // The screen may have been closed during the test, so the pointer is checked again before
        // the reload.
        if (screen) co_await screen->m_controller->load();
      }(self, engine, label, id),
      QStringLiteral("model_priority.test"));
}
