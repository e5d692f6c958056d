/*
 * Shows the stored shortcuts as a column of cards and turns card gestures into calls on the
 * controller. buildFrame makes the page shell and calls render, which fills the body with a
 * spinner, the empty state or the list, depending on the controller. Controller and theme changes
 * go through scheduleRender, which redraws on a later turn of the event loop, while a language
 * change also rebuilds the shell at once. Editing and deleting are coroutines that wait for a page
 * or a dialog. m_rows holds the cards in the controller's order, and drop depends on that to turn
 * a card into an index.
 */
#include "features/shortcuts/presentation/shortcuts_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/shortcuts/presentation/controller/shortcuts_controller.h"
#include "features/shortcuts/presentation/shortcut_colors.h"
#include "features/shortcuts/presentation/shortcut_editor_screen.h"
#include "features/shortcuts/presentation/widgets/shortcut_tiles.h"
#include "features/shortcuts/services/shortcut_store.h"
#include "l10n/keys/common.h"
#include "l10n/keys/ext.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

// The controller and the layout must both exist before buildFrame, which adds the scaffold to
// layout() and reads the controller through render.
ShortcutsScreen::ShortcutsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shortcuts-screen"));
  m_controller = new ShortcutsController(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  buildFrame();
  connect(m_controller, &ShortcutsController::changed, this, [this] { scheduleRender(); });
  // Texts are resolved when widgets are built, the title and floating button included, so a new
  // language needs a new frame and not just new rows.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    buildFrame();
    scheduleRender();
  });
  // Colours are written into style sheets and pixmaps while the body is built, so the body has to
  // be built again to take on a new theme.
  HalvixContext::onThemeChanged(this, [this] { scheduleRender(); });
  fireAndForget(m_controller->load(), QStringLiteral("shortcuts.load"));
}

ShortcutsScreen::~ShortcutsScreen() = default;

// The page frame with its title and floating button, in the current language.
void ShortcutsScreen::buildFrame() {
  // The rows live inside the scaffold, so the list of raw pointers is emptied before the scaffold
  // is deleted. On the first call m_scaffold is null and the delete does nothing. m_body and
  // m_bodyLayout are replaced together, because render writes to whichever pair is current.
  const AppLocalizations& t = AppLocalizations::of(this);
  m_rows.clear();
  delete m_scaffold;
  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("shortcuts-body"));
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);

  auto* create = new HalvixButton(t.text(tx::extShortcutsNew), [this] {
    fireAndForget(edit(std::nullopt), QStringLiteral("shortcuts.create"));
  });
  create->setObjectName(QStringLiteral("shortcuts-new"));
  create->setAccessibleName(t.text(tx::extShortcutsCreateSemantic));
  create->setIcon(QIcon(paintShortcutIcon(ShortcutIcon{{}, QStringLiteral("+")}, 20, hv(this).onPrimary)));

  DashboardScaffoldOptions options;
  options.titleText = tx::extShortcutsTitle;
  options.currentRoute = QStringLiteral("/dashboard/shortcuts");
  options.body = m_body;
  options.floatingActionButton = create;
  m_scaffold = new DashboardScaffold(options, this);
  layout()->addWidget(m_scaffold);
  render();
}

// The builder takes nothing from the route target, so the page opens the same way whatever
// arguments come with it.
void ShortcutsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ShortcutsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ShortcutsScreen; });
}

// The rows are rebuilt after the event that changed the list, never under a
// row's own press or release.
void ShortcutsScreen::scheduleRender() {
  // Several changes in one turn of the event loop lead to a single render. With this as the
  // context object, a queued call is dropped if the screen is destroyed first.
  if (m_renderPending) return;
  m_renderPending = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before render, so a change that arrives while rendering can queue another pass.
    m_renderPending = false;
    render();
  }, Qt::QueuedConnection);
}

// Deletes the old widgets immediately, cards included, so it must not be called from inside a
// card's own event handler; use scheduleRender there.
void ShortcutsScreen::render() {
  m_rows.clear();
  // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
  // For a spacer, widget() is null and the delete does nothing.
  while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (m_controller->isLoading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("shortcuts-loading"));
    m_bodyLayout->addWidget(spinner, 1, Qt::AlignCenter);
    return;
  }
  m_bodyLayout->addWidget(m_controller->shortcuts().isEmpty() ? emptyState() : list(), 1);
}

QWidget* ShortcutsScreen::emptyState() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("shortcuts-empty"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(12);
  // With the stretch of 2 at the bottom, a third of the spare height goes above the content: 300
  // spare pixels become 100 above and 200 below.
  column->addStretch(1);
  auto* icon = new QLabel(box);
  icon->setPixmap(paintShortcutIcon(shortcutIconFor(QStringLiteral("bolt")), 64, c.primary, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  auto* title = new QLabel(t.text(tx::extShortcutsEmptyTitle), box);
  title->setObjectName(QStringLiteral("shortcuts-empty-title"));
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  HalvixTextScale::apply(f, 20);
  f.setBold(true);
  title->setFont(f);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  column->addWidget(title);
  auto* message = new QLabel(t.text(tx::extShortcutsEmptyMessageDesktop), box);
  message->setObjectName(QStringLiteral("shortcuts-empty-message"));
  message->setTextFormat(Qt::PlainText);
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  message->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
  column->addWidget(message);
  column->addStretch(2);
  return box;
}

QWidget* ShortcutsScreen::list() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 96);  // room under the last card for the floating button
  column->setSpacing(12);
  // The callbacks hold a guarded pointer and their own copy of the shortcut, so they refer neither
  // to a destroyed screen nor to the loop variable.
  QPointer<ShortcutsScreen> self(this);
  for (const UserShortcut& s : m_controller->shortcuts()) {
    const QStringList summaries = s.summaries(t);
    ShortcutTileActions actions;
    actions.run = [self, s] {
      if (self) fireAndForget(self->m_controller->run(s), QStringLiteral("shortcuts.run"));
    };
    actions.edit = [self, s] {
      if (self) fireAndForget(self->edit(s), QStringLiteral("shortcuts.edit"));
    };
    actions.remove = [self, s] {
      if (self) fireAndForget(self->confirmDelete(s), QStringLiteral("shortcuts.delete"));
    };
    QWidget* row = nullptr;
    if (s.accessible)
      row = new ShortcutAccessibleTile(s, summaries, actions, content);
    else
      row = new ShortcutTile(s, summaries, actions, content);
    QPointer<QWidget> rowRef(row);
    // The casts are unchecked. They hold because the same flag, s.accessible, chose the class a
    // few lines above.
    auto* area = s.accessible ? static_cast<ShortcutAccessibleTile*>(row)->button()
                              : static_cast<ShortcutTile*>(row)->runArea();
    // The drag callbacks need the finished row, so the tile is first built without them and its
    // press area then gets the complete set, run and edit included.
    actions.dragMoved = [self, rowRef](QPoint at) {
      if (self && rowRef) self->dragTo(rowRef, at);
    };
    actions.dropped = [self, rowRef](QPoint at) {
      if (self && rowRef) self->drop(rowRef, at);
    };
    area->setActions(actions);
    m_rows.append(row);
    column->addWidget(row);
  }
  column->addStretch(1);
  QScrollArea* scroll = clearScrollArea(content);
  scroll->setObjectName(QStringLiteral("shortcuts-list"));
  return scroll;
}

// Only lifts the card above its siblings. Its place in the layout stays the same until a drop
// moves it in the controller.
void ShortcutsScreen::dragTo(QWidget* row, QPoint) { row->raise(); }

void ShortcutsScreen::drop(QWidget* row, QPoint global) {
  const int from = static_cast<int>(m_rows.indexOf(row));
  // A row that is no longer listed, for instance after a rebuild, is ignored.
  if (from < 0) return;
  // The row lands after every other row whose middle lies above the drop.
  int to = 0;
  // The dragged row is left out, so the result is its index among the others. With middles at 50,
  // 150 and 250, dropping the first row at 200 passes only the second, which gives move(0, 1).
  // Dropping it at 100 passes none, so it stays at 0 and nothing is moved.
  for (QWidget* other : m_rows) {
    if (other == row) continue;
    const QPoint middle = other->mapToGlobal(QPoint(0, other->height() / 2));
    if (middle.y() < global.y()) ++to;
  }
  if (to != from) m_controller->move(from, to);
}

// Does nothing without a navigator. No result is read when the editor closes; the list is redrawn
// through the controller's changed signal.
QCoro::Task<> ShortcutsScreen::edit(std::optional<UserShortcut> shortcut) {
  QPointer<Navigator> nav = Navigator::of(this);
  if (!nav) co_return;
  auto route = std::make_unique<Route>(RouteSettings{}, [shortcut](Route&) -> QWidget* {
    return new ShortcutEditorScreen(shortcut);
  });
  route->setTypeName(QStringLiteral("ShortcutEditorScreen"));
  co_await nav->pushRoute(std::move(route));
}

// Takes the shortcut by value, because the card that asked may be rebuilt while the dialog is
// open.
QCoro::Task<> ShortcutsScreen::confirmDelete(UserShortcut shortcut) {
  QPointer<ShortcutsScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QLabel(t.text(tx::extShortcutsDeleteMessage));
  content->setObjectName(QStringLiteral("shortcuts-delete-message"));
  content->setTextFormat(Qt::PlainText);
  content->setWordWrap(true);
  HalvixDialogOptions options;
  options.cancelLabel = t.text(tx::commonCancel);
  options.confirmVariant = HalvixButtonVariant::danger;
  const std::optional<bool> yes =
      co_await HalvixDialog::show<bool>(this, t.text(tx::extShortcutsDeleteTitle, shortcut.name), content, t.text(tx::commonDelete), options);
  // The screen may have been destroyed during the wait, so self is checked before any member is
  // used. A dialog that closes without an answer counts as no.
  if (!self || !yes.value_or(false)) co_return;
  co_await self->m_controller->remove(shortcut.id);
}
