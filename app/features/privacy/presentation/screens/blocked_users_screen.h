#pragma once

// The people the user has blocked, each with "Unblock" (no confirmation);
// pull down or F5 reads the list again.

#include <QWidget>

class BlockedUsersController;
class QueuedRebuild;
class QVBoxLayout;

class BlockedUsersScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "BlockedUsersScreen";
  explicit BlockedUsersScreen(QWidget* parent = nullptr);
  static void registerRoute();

  BlockedUsersController* controller() const { return m_controller; }

private:
  void render();

  BlockedUsersController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_view = nullptr;
};
