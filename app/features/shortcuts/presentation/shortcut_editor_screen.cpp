/*
 * Shows the editor page and carries each edit to its ShortcutEditorController, which holds the
 * values. The controller's changed signal queues render(), which draws all sections below the name
 * again from those values, while nameChanged only refreshes the Save button. The bar and the name
 * field are built apart, in buildTexts(), so that a redraw of the sections does not replace the
 * field being typed in. Adding and editing actions are coroutines that wait for a sheet and then
 * touch the controller only if the screen still exists. Saving locks the button, waits for the
 * controller and closes the page.
 */
#include "features/shortcuts/presentation/shortcut_editor_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "features/shortcuts/presentation/controller/shortcut_editor_controller.h"
#include "features/shortcuts/presentation/shortcut_action_sheets.h"
#include "features/shortcuts/presentation/shortcut_colors.h"
#include "features/shortcuts/presentation/widgets/shortcut_tiles.h"
#include "l10n/keys/common.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/shortcut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Close = HalvixOverlayPresenter::Close;

QLabel* plain(const QString& text, const QColor& color, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  // Names and messages are user text; as plain text, characters such as < are shown and not read
  // as markup.
  label->setTextFormat(Qt::PlainText);
  // A name in another script keeps to the page's reading side.
  label->setAlignment(shortcutTextAlignment());
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

QLabel* iconOf(const ShortcutIcon& icon, int size, const QColor& color, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  // A label that is not shown yet may not know its screen, so the pixel ratio comes from the
  // parent; without a parent it is 1.
  label->setPixmap(paintShortcutIcon(icon, size, color, parent ? parent->devicePixelRatioF() : 1.0));
  // Lets a press on the icon reach the widget underneath, which matters inside a
  // ShortcutPressArea.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A card of the editor: a rounded frame in the surface colour (or a tint).
QWidget* card(const QString& name, const QColor& fill, const QColor& border) {
  auto* box = new QWidget;
  box->setObjectName(name);
  box->setAttribute(Qt::WA_StyledBackground);
  // The selector uses the object name so that background and border stay on this box and are not
  // inherited by its children. The name therefore has to be usable as a style sheet id. HexArgb
  // keeps the alpha, which the tinted location card depends on.
  box->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border: 1px solid %3; border-radius: 14px; }")
                         .arg(name, fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  return box;
}

// A sheet row: a tappable line with an icon and a text.
QWidget* pickerRow(const QString& name, const ShortcutIcon& icon, const QString& text, const HalvixColors& c,
                   bool checked, std::function<void()> onTap) {
  auto* area = new ShortcutPressArea;
  area->setObjectName(name);
  area->setAccessibleLabel(text);
  ShortcutTileActions actions;
  actions.run = std::move(onTap);
  area->setActions(actions);
  area->setMinimumHeight(48);
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(14);
  // The screen picker passes an icon with neither asset nor symbol; the row then starts with its
  // text and leaves no gap.
  if (!icon.asset.isEmpty() || !icon.symbol.isEmpty()) row->addWidget(iconOf(icon, 22, c.primary, area));
  auto* label = plain(text, c.text, area);
  // Without this the label would take the press and the row would not react over its text.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label, 1);
  if (checked) {
    auto* check = iconOf(ShortcutIcon{{}, QStringLiteral("✓")}, 20, c.primary, area);
    check->setObjectName(QStringLiteral("shortcut-screen-check"));
    row->addWidget(check);
  }
  return area;
}

}  // namespace

// configureOpenScreen pairs these routes with its labels by position, so a change of order or
// number here has to be made there too.
const QStringList& ShortcutEditorScreen::screenRoutes() {
  static const QStringList routes{QStringLiteral("/dashboard"),         QStringLiteral("/dashboard/devices"),
                                  QStringLiteral("/dashboard/cameras"), QStringLiteral("/dashboard/messages"),
                                  QStringLiteral("/dashboard/edge-ai"), QStringLiteral("/dashboard/wallet")};
  return routes;
}

ShortcutEditorScreen::ShortcutEditorScreen(std::optional<UserShortcut> shortcut, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shortcut-editor"));
  // Owned by the screen as its child, so the connections and callbacks below can use it for as
  // long as the screen lives.
  m_controller = new ShortcutEditorController(std::move(shortcut), this);
  auto* content = new QWidget;
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 12, 16, 24);
  m_column->setSpacing(12);
  auto* column = m_column;

  // The sections get a container of their own: render() empties this layout completely, and the
  // name field in m_column survives because it sits outside.
  m_sections = new QWidget(content);
  m_sectionsLayout = new QVBoxLayout(m_sections);
  m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
  m_sectionsLayout->setSpacing(12);
  column->addWidget(m_sections);
  column->addStretch(1);
  QScrollArea* scroll = clearScrollArea(content);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scroll, 1);
  // Must come after both layouts exist, since it inserts the bar into the outer one and the name
  // field into m_column.
  buildTexts();
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // Both halves are needed: buildTexts() renews the bar and the name field, render() the
    // sections.
    buildTexts();
    render();
  });

  connect(m_controller, &ShortcutEditorController::nameChanged, this, [this] { renderSave(); });
  connect(m_controller, &ShortcutEditorController::changed, this, [this] {
    // The change often starts in a click on a widget that render() deletes. Queuing the redraw
    // lets that widget finish handling its signal first.
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
  });
  // Colours are fixed in style sheets and painted icons when the sections are built, so a new
  // theme needs a full redraw and not just a repaint.
  HalvixContext::onThemeChanged(this, [this] {
    update();
    render();
  });
  // Started without waiting, so the page can be used while consent and grants are being read.
  fireAndForget(m_controller->loadLocationStatus(), QStringLiteral("shortcuts.editor.location"));
}

ShortcutEditorScreen::~ShortcutEditorScreen() = default;

// The app bar and the name field, in the current language; the typed name
// lives in the controller.
void ShortcutEditorScreen::buildTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  delete m_bar;
  // Made again together with the bar that shows it. It starts without a callback; renderSave() at
  // the end supplies that and the enabled state, so that call has to stay last.
  m_save = new HalvixButton(t.text(tx::commonSave), {}, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_save->setObjectName(QStringLiteral("shortcut-save"));
  m_save->setAccessibleName(t.text(tx::extShortcutSaveSemantic));
  m_bar = new HalvixAppBar(m_controller->isNew() ? t.text(tx::extShortcutsNew) : t.text(tx::extShortcutEditTitle), nullptr, {m_save},
                           this);
  m_bar->setObjectName(QStringLiteral("shortcut-editor-bar"));
  // Index 0 puts the new bar back above the scroll area, which is already in the layout when the
  // language changes.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_bar);

  delete m_name;
  HalvixTextFieldOptions nameOptions;
  nameOptions.label = t.text(tx::extShortcutName);
  nameOptions.hint = t.text(tx::extShortcutNameHint);
  m_name = new HalvixTextField(nameOptions);
  m_name->setObjectName(QStringLiteral("shortcut-name"));
  // The text is set before the callback is attached, so that filling the field cannot be taken for
  // an edit by the user.
  m_name->setText(m_controller->name());
  m_name->setOnChanged([this](const QString& text) { m_controller->setName(text); });
  m_column->insertWidget(0, m_name);
  renderSave();
}

// Brings the button in line with the controller and m_saving. It has to run after anything that
// affects either: the name, the actions, or the start and failure of a save.
void ShortcutEditorScreen::renderSave() {
  const bool enabled = m_controller->canSave() && !m_saving;
  QPointer<ShortcutEditorScreen> self(this);
  // A disabled button also loses its callback, so the two states cannot drift apart.
  m_save->setOnPressed(enabled ? std::function<void()>([self] {
    if (self) fireAndForget(self->save(), QStringLiteral("shortcuts.editor.save"));
  }) : std::function<void()>());
  m_save->setEnabled(enabled);
}

// Deletes all sections and builds them again from the controller. The widgets keep no state of
// their own that would be lost, but pointers to them are not valid after this call.
void ShortcutEditorScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  while (QLayoutItem* item = m_sectionsLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_sectionsLayout->addWidget(sectionLabel(t.text(tx::extShortcutIconSection)));
  m_sectionsLayout->addWidget(iconPicker());
  m_sectionsLayout->addWidget(sectionLabel(t.text(tx::extShortcutColourSection)));
  m_sectionsLayout->addWidget(colorPicker());
  m_sectionsLayout->addWidget(accessibleToggle());

  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 8, 0, 0);
  headerRow->addWidget(sectionLabel(t.text(tx::extShortcutActionsSection)), 1);
  QPointer<ShortcutEditorScreen> self(this);
  // The button's callback holds a guarded pointer and starts a coroutine that outlasts the click;
  // addAction() guards itself again for the time it waits.
  auto* add = new HalvixButton(t.text(tx::extShortcutAddAction), [self] {
    if (self) fireAndForget(self->addAction(), QStringLiteral("shortcuts.editor.add"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  add->setObjectName(QStringLiteral("shortcut-add-action"));
  add->setAccessibleName(t.text(tx::extShortcutAddActionSemantic));
  add->setIcon(QIcon(paintShortcutIcon(ShortcutIcon{{}, QStringLiteral("+")}, 18, c.primary)));
  headerRow->addWidget(add);
  m_sectionsLayout->addWidget(header);

  const QList<ShortcutAction>& actions = m_controller->actions();
  if (actions.isEmpty()) {
    auto* hint = plain(t.text(tx::extShortcutActionsEmpty), c.textMuted);
    hint->setObjectName(QStringLiteral("shortcut-actions-empty"));
    m_sectionsLayout->addWidget(hint);
  }
  // Each tile captures its index. That holds because a change to the list is followed by a redraw,
  // which numbers the tiles anew.
  for (int i = 0; i < actions.size(); ++i) m_sectionsLayout->addWidget(actionTile(i, actions[i]));
  m_sectionsLayout->addWidget(locationStatusCard());
  // Adding the first action or removing the last one changes whether saving is possible.
  renderSave();
}

QWidget* ShortcutEditorScreen::sectionLabel(const QString& text) {
  auto* label = plain(text, hv(this).textMuted);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// Lays out one button per key in a wrapping flow. Which one is selected is read from the
// controller and drawn through colours chosen here, not through a checked style.
QWidget* ShortcutEditorScreen::iconPicker() {
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("shortcut-icon-picker"));
  auto* flow = new HalvixFlowLayout(10, 10, box);
  for (const QString& key : shortcutIconKeys()) {
    const bool selected = key == m_controller->iconKey();
    auto* button = new QToolButton(box);
    button->setObjectName(QStringLiteral("shortcut-icon-") + key);
    button->setAccessibleName(QStringLiteral("Icon ") + key);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setFixedSize(52, 52);
    button->setIconSize(QSize(26, 26));
    // The colour is painted into the icon, so a style sheet alone could not turn it white on the
    // primary background; the picture has to be made for the state.
    button->setIcon(QIcon(paintShortcutIcon(shortcutIconFor(key), 26, selected ? Qt::white : c.text, devicePixelRatioF())));
    button->setStyleSheet(selected ? QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                                         .arg(c.primary.name())
                                   : QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                         .arg(c.surfaceAlt.name(), c.border.name()));
    // The key is captured by value because the loop variable is a reference; the click handler
    // runs long after the loop.
    connect(button, &QToolButton::clicked, this, [this, key] { m_controller->setIconKey(key); });
    flow->addWidget(button);
  }
  return box;
}

QWidget* ShortcutEditorScreen::colorPicker() {
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("shortcut-colour-picker"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  for (const QString& key : shortcutColorKeys()) {
    const bool selected = key == m_controller->colorKey();
    auto* swatch = new QToolButton(box);
    swatch->setObjectName(QStringLiteral("shortcut-colour-") + key);
    swatch->setAccessibleName(QStringLiteral("Colour ") + key);
    swatch->setCheckable(true);
    swatch->setChecked(selected);
    swatch->setFixedSize(40, 40);
    swatch->setText(selected ? QStringLiteral("✓") : QString());
    // A radius of 20 on a square of 40 makes a circle. The chosen colour is marked twice, by the
    // tick and by a 3 pixel ring in the text colour, so it does not depend on telling colours
    // apart.
    swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; font-weight: bold; border-radius: 20px; "
                                         "border: %2; }")
                              .arg(shortcutColorFor(key, c).name(),
                                   selected ? QStringLiteral("3px solid ") + c.text.name() : QStringLiteral("none")));
    connect(swatch, &QToolButton::clicked, this, [this, key] { m_controller->setColorKey(key); });
    row->addWidget(swatch);
  }
  row->addStretch(1);
  return box;
}

QWidget* ShortcutEditorScreen::accessibleToggle() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QWidget* box = card(QStringLiteral("shortcut-accessibility-card"), c.surface, c.border);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(iconOf(ShortcutIcon{{}, QStringLiteral("♿")}, 26, c.primary, box), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* title = plain(t.text(tx::extShortcutAccessibilityMode), c.text, box);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  texts->addWidget(title);
  texts->addWidget(plain(t.text(tx::extShortcutAccessibilitySub), c.textMuted, box));
  row->addLayout(texts, 1);
  // The switch is not given its new value here: the controller takes it, and the redraw that
  // follows a change makes a new switch from the stored one.
  auto* toggle = new HalvixSwitch(m_controller->accessible(), [this](bool on) { m_controller->setAccessible(on); },
                                  std::nullopt, box);
  toggle->setObjectName(QStringLiteral("shortcut-accessible"));
  toggle->setAccessibleName(t.text(tx::extShortcutAccessibilityMode));
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  return box;
}

// Builds a tile from two neighbours, a press area that opens the edit sheet and a remove button
// beside it. As the button is not inside the area, removing does not also open the sheet.
QWidget* ShortcutEditorScreen::actionTile(int index, const ShortcutAction& action) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString summary = action.localizedSummary(t);
  QWidget* box = card(QStringLiteral("shortcut-action-") + QString::number(index), c.surface, c.border);
  // Positions are spoken from 1, so the tile with index 0 is announced as action 1.
  box->setAccessibleName(t.text(tx::extShortcutActionSemantic, index + 1, summary));
  auto* outer = new QHBoxLayout(box);
  outer->setContentsMargins(6, 4, 6, 4);
  auto* area = new ShortcutPressArea(box);
  area->setObjectName(QStringLiteral("shortcut-action-edit-") + QString::number(index));
  area->setAccessibleLabel(t.text(tx::extShortcutActionSemantic, index + 1, summary));
  QPointer<ShortcutEditorScreen> self(this);
  ShortcutTileActions actions;
  actions.run = [self, index] {
    // Opens the sheet for the action now at this position; editAction() checks the index before it
    // reads the list.
    if (self) fireAndForget(self->editAction(index), QStringLiteral("shortcuts.editor.edit"));
  };
  area->setActions(actions);
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(12);
  row->addWidget(iconOf(shortcutActionIcon(action.type), 24, c.primary, area));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = plain(ShortcutActionTypeX::label(action.type, t), c.text, area);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  // Title and summary both let the mouse through, so the whole area reacts as one.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(title);
  auto* sub = plain(summary, c.textMuted, area);
  sub->setObjectName(QStringLiteral("shortcut-action-summary"));
  sub->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  outer->addWidget(area, 1);
  auto* remove = new QToolButton(box);
  remove->setObjectName(QStringLiteral("shortcut-action-remove-") + QString::number(index));
  remove->setAutoRaise(true);
  remove->setToolTip(t.text(tx::extShortcutRemoveAction));
  remove->setAccessibleName(t.text(tx::extShortcutRemoveAction));
  remove->setIcon(QIcon(paintShortcutIcon(ShortcutIcon{{}, QStringLiteral("✕")}, 20, c.alert, devicePixelRatioF())));
  remove->setIconSize(QSize(20, 20));
  // Takes effect at once in the controller's copy; the stored shortcut stays as it was until Save.
  connect(remove, &QToolButton::clicked, this, [this, index] { m_controller->removeAction(index); });
  outer->addWidget(remove, 0, Qt::AlignVCenter);
  return box;
}

QWidget* ShortcutEditorScreen::locationStatusCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool on = m_controller->trackingOn();
  const QColor tone = on ? c.success : c.alert;
  // Fill and border share the status tone at 12 and 40 percent opacity, so the card follows the
  // theme without colours of its own.
  QColor fill = tone;
  fill.setAlphaF(0.12);
  QColor edge = tone;
  edge.setAlphaF(0.4);
  QWidget* box = card(QStringLiteral("shortcut-location-card"), fill, edge);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 12, 10, 12);
  row->setSpacing(12);
  row->addWidget(iconOf(ShortcutIcon{{}, QStringLiteral("◎")}, 24, tone, box), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* title = plain(t.text(tx::extShortcutLocationTitle), c.text, box);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  texts->addWidget(title);
  QString line;
  // The order matters: tracking that is off hides any count. With tracking on, a missing count
  // means the grants are still being read, 0 means there are none, and 2 gives the sharing text
  // with that number.
  if (!on)
    line = t.text(tx::extShortcutLocationOff);
  else if (!m_controller->sharingCount())
    line = t.text(tx::extShortcutLocationChecking);
  else if (*m_controller->sharingCount() > 0)
    line = t.text(tx::extShortcutLocationSharing, *m_controller->sharingCount());
  else
    line = t.text(tx::extShortcutLocationNoGrants);
  auto* status = plain(line, c.textMuted, box);
  status->setObjectName(QStringLiteral("shortcut-location-status"));
  texts->addWidget(status);
  row->addLayout(texts, 1);
  QPointer<ShortcutEditorScreen> self(this);
  auto* manage = new HalvixButton(t.text(tx::extShortcutManage), [self] {
    // The privacy page that holds location tracking and its sharing.
    if (Navigator* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
        // The navigator comes in as a parameter, not as a capture. Parameters are copied into the
        // coroutine's frame, while captures would be gone with the temporary lambda once the
        // coroutine suspends. The guard covers a navigator destroyed before the push.
        if (n) co_await n->push(QStringLiteral("/dashboard/location-tracking"));
      }(QPointer<Navigator>(nav)), QStringLiteral("shortcuts.editor.manage"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  manage->setObjectName(QStringLiteral("shortcut-location-manage"));
  row->addWidget(manage, 0, Qt::AlignVCenter);
  return box;
}

// Waits for two sheets in turn, first the type and then its settings. Dismissing either ends the
// coroutine before the controller is touched, so a half-configured action is not added.
QCoro::Task<> ShortcutEditorScreen::addAction() {
  QPointer<ShortcutEditorScreen> self(this);
  const std::optional<ShortcutActionType> type = co_await pickActionType();
  // The guard is tested after each wait, because the page may be closed while a sheet is open.
  if (!self || !type) co_return;
  ShortcutAction action;
  action.type = *type;
  const std::optional<ShortcutAction> configured = co_await self->configureAction(action);
  if (!self || !configured) co_return;
  self->m_controller->addAction(*configured);
}

QCoro::Task<> ShortcutEditorScreen::editAction(int index) {
  QPointer<ShortcutEditorScreen> self(this);
  if (index < 0 || index >= m_controller->actions().size()) co_return;
  // A copy, since a reference into the controller's list could become invalid while the sheet is
  // open.
  const ShortcutAction current = m_controller->actions()[index];
  const std::optional<ShortcutAction> configured = co_await configureAction(current);
  if (!self || !configured) co_return;
  // Replaces the action in place, so its position among the others stays the same.
  self->m_controller->replaceAction(index, *configured);
}

QCoro::Task<std::optional<ShortcutActionType>> ShortcutEditorScreen::pickActionType() {
  auto title = [](const AppLocalizations& t) { return t.text(tx::extShortcutActionsSection); };
  auto sheet = [title](const Close& close) -> QWidget* {
    auto* body = new ShortcutSheetBody(
        [close](QVBoxLayout* column, const AppLocalizations& t) {
          // The build function runs inside the sheet body and captures no widget, so the colours
          // are asked for without one.
          const HalvixColors c = hv(nullptr);
          column->setContentsMargins(0, 0, 0, 8);
          // Replaces the spacing of 14 that ShortcutSheetBody sets for form fields; -1 returns the
          // layout to the style's default, which suits a list of rows.
          column->setSpacing(-1);
          for (ShortcutActionType type : ShortcutActionTypeX::all()) {
            column->addWidget(pickerRow(QStringLiteral("shortcut-type-") + ShortcutActionTypeX::wireName(type),
                                        shortcutActionIcon(type), ShortcutActionTypeX::label(type, t), c, false,
                                        [close, type] { close(QVariant(static_cast<int>(type))); }));
          }
        },
        title);
    body->setObjectName(QStringLiteral("shortcut-type-picker"));
    return body;
  };
  const std::optional<QVariant> picked =
      co_await HalvixBottomSheet::show<QVariant>(this, sheet, title(AppLocalizations::of(this)), true);
  // An invalid variant would read as 0 and pass for a real type, so it is handled like a dismissed
  // sheet.
  if (!picked || !picked->isValid()) co_return std::nullopt;
  co_return static_cast<ShortcutActionType>(picked->toInt());
}

// Chooses the sheet by type and passes its result on unchanged, so an empty result means the user
// backed out, for new actions and edits alike.
QCoro::Task<std::optional<ShortcutAction>> ShortcutEditorScreen::configureAction(ShortcutAction action) {
  switch (action.type) {
    case ShortcutActionType::toggleSocket:
    case ShortcutActionType::toggleDevice:
    // The three switching types share one sheet, which decides from the type whether to ask for a
    // device and a socket.
    case ShortcutActionType::allOnOff: {
      auto result = co_await ShortcutActionSheets::configureDeviceAction(this, action);
      co_return result;
    }
    case ShortcutActionType::sendMessage: {
      auto result = co_await ShortcutActionSheets::configureMessageAction(this, action);
      co_return result;
    }
    case ShortcutActionType::askQovAi: {
      // A function, so that the hint is looked up again when the sheet is rebuilt in another
      // language.
      auto hint = [](const AppLocalizations& texts) { return texts.text(tx::extShortcutAiHint); };
      auto result = co_await ShortcutActionSheets::configureTextAction(this, action, hint);
      co_return result;
    }
    case ShortcutActionType::askLocalAi:
      // This type has nothing to set: the action comes back at once, without a sheet, and is added
      // or replaced as it is.
      co_return action;
    case ShortcutActionType::openScreen:
      // Leaves the switch for the screen picker below.
      break;
  }
  auto result = co_await configureOpenScreen(action);
  co_return result;
}

QCoro::Task<std::optional<ShortcutAction>> ShortcutEditorScreen::configureOpenScreen(ShortcutAction action) {
  auto title = [](const AppLocalizations& t) { return t.text(tx::shortcutActionOpenScreen); };
  auto sheet = [action, title](const Close& close) -> QWidget* {
    auto* body = new ShortcutSheetBody(
        [action, close](QVBoxLayout* column, const AppLocalizations& t) {
          const HalvixColors c = hv(nullptr);
          // One label for each entry of screenRoutes(), in the same order: index 1 pairs
          // "/dashboard/devices" with the devices label. A label missing at the end would show as
          // an empty row, since value() returns an empty string past the end.
          const QStringList texts{t.text(tx::extRouteHome), t.text(tx::navDevices), t.text(tx::navCameras), t.text(tx::navMessages),
                                  t.text(tx::extRouteOnDeviceAi), t.text(tx::extRouteWallet)};
          column->setContentsMargins(0, 0, 0, 8);
          column->setSpacing(-1);
          const QStringList& routes = screenRoutes();
          for (int i = 0; i < routes.size(); ++i) {
            const QString route = routes[i];
            // When an existing action is edited, the row of its present route carries the tick. A
            // tap closes the sheet with the route itself, not with its index.
            column->addWidget(pickerRow(QStringLiteral("shortcut-screen-") + route, ShortcutIcon{}, texts.value(i),
                                        c, action.route == route, [close, route] { close(QVariant(route)); }));
          }
        },
        title);
    body->setObjectName(QStringLiteral("shortcut-screen-picker"));
    return body;
  };
  const std::optional<QVariant> picked =
      co_await HalvixBottomSheet::show<QVariant>(this, sheet, title(AppLocalizations::of(this)), true);
  if (!picked || !picked->isValid()) co_return std::nullopt;
  ShortcutActionChanges changes;
  // Only the route is set; the other changes stay at their defaults.
  changes.route = picked->toString();
  co_return action.copyWith(changes);
}

QCoro::Task<> ShortcutEditorScreen::save() {
  // Checked again here, although the button is disabled in these cases, so that a second call
  // during a running save does not store twice.
  if (!m_controller->canSave() || m_saving) co_return;
  QPointer<ShortcutEditorScreen> self(this);
  m_saving = true;
  // Takes the callback off the button before the wait begins.
  renderSave();
  try {
    co_await m_controller->save();
  } catch (...) {
    // The editor stays open with the edits; the failure is reported.
    if (self) {
      self->m_saving = false;
      self->renderSave();
    }
    // Passes the failure to fireAndForget, which started this coroutine.
    throw;
  }
  if (!self) co_return;
  self->m_saving = false;
  if (Navigator* nav = Navigator::of(self)) {
    // Closes the page only while it is still the current one. If another page was opened over it
    // during the save, pop() would close that page instead.
    if (Route* route = Route::of(self); route && nav->currentRoute() == route) nav->pop();
  }
}
