#pragma once

// The page of "/dashboard/shortcuts": the user's shortcuts as cards that run
// on a tap, open the editor on a long press and change place by dragging;
// each card's menu runs, edits or deletes (after asking). The page follows
// the store, so a change made anywhere shows at once.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DashboardScaffold;
class QScrollArea;
class QVBoxLayout;
class ShortcutsController;
struct UserShortcut;

class ShortcutsScreen final : public QWidget {
  Q_OBJECT
public:
  explicit ShortcutsScreen(QWidget* parent = nullptr);
  ~ShortcutsScreen() override;

  ShortcutsController* controller() const { return m_controller; }
  static void registerRoute();

  // Opens the editor for `shortcut`, or for a new one, and waits until it closes.
  QCoro::Task<> edit(std::optional<UserShortcut> shortcut);
  QCoro::Task<> confirmDelete(UserShortcut shortcut);

private:
  void buildFrame();
  void scheduleRender();
  void render();
  QWidget* emptyState();
  QWidget* list();
  void dragTo(QWidget* row, QPoint global);
  void drop(QWidget* row, QPoint global);

  ShortcutsController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QList<QWidget*> m_rows;
  bool m_renderPending = false;
};
