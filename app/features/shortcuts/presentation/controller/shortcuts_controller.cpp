/*
 * Feeds the shortcuts page from the shared store and sends its runs, reorders and removals onward.
 * No copy of the list is kept here: shortcuts() returns the store's own, and the store's signal is
 * passed on as changed().
 */
#include "features/shortcuts/presentation/controller/shortcuts_controller.h"

#include "core/runtime/async.h"
#include "features/shortcuts/services/shortcut_runner.h"
#include "features/shortcuts/services/shortcut_store.h"

#include <QPointer>

ShortcutsController::ShortcutsController(QObject* parent) : QObject(parent) {
  connect(&ShortcutStore::instance(), &ShortcutStore::shortcutsChanged, this, &ShortcutsController::changed);
}

const QList<UserShortcut>& ShortcutsController::shortcuts() const { return ShortcutStore::instance().shortcuts(); }

QCoro::Task<> ShortcutsController::load() {
  // The controller can be destroyed during the read, so the guard is tested before any member is
  // touched.
  QPointer<ShortcutsController> self(this);
  co_await ShortcutStore::instance().load(true);
  if (!self) co_return;
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> ShortcutsController::run(UserShortcut shortcut) {
  co_await ShortcutRunner::instance().run(std::move(shortcut));
}

void ShortcutsController::move(int from, int to) {
  QList<UserShortcut> list = shortcuts();
  if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to) return;
  // `to` counts in the shortened list: moving 0 to 2 in A, B, C leaves B, C, then gives B, C, A.
  const UserShortcut moved = list.takeAt(from);
  list.insert(to, moved);
  fireAndForget(ShortcutStore::instance().reorder(std::move(list)), QStringLiteral("shortcuts.reorder"));
}

QCoro::Task<> ShortcutsController::remove(QString id) { co_await ShortcutStore::instance().remove(std::move(id)); }
