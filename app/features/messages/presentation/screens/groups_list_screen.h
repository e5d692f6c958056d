#pragma once

// The groups page: one tile per group with its member count and mention
// badge, the floating button that makes a new group, pull to refresh.

#include <QWidget>

class GroupsListController;
class QLabel;
class QVBoxLayout;

class GroupsListScreen : public QWidget {
  Q_OBJECT
public:
  explicit GroupsListScreen(QWidget* parent = nullptr, bool startNow = true);
  ~GroupsListScreen() override;
  static void registerRoute();
  GroupsListController* controller() const { return m_controller; }

private:
  void render();

  GroupsListController* m_controller = nullptr;
  QLabel* m_loading = nullptr;
  QLabel* m_empty = nullptr;
  QWidget* m_listHost = nullptr;
  QVBoxLayout* m_list = nullptr;
};
