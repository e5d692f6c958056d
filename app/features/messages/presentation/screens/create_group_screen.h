#pragma once

// The new-group page: the name, the search over the connections, the
// count of those picked and the list to pick from. It ends with the new
// group (as the group's map) once the backend made it.

#include <QHash>
#include <QWidget>

class CreateGroupController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

class CreateGroupScreen : public QWidget {
  Q_OBJECT
public:
  explicit CreateGroupScreen(QWidget* parent = nullptr, bool startNow = true);
  static void registerRoute();
  CreateGroupController* controller() const { return m_controller; }

private:
  void render();

  CreateGroupController* m_controller = nullptr;
  QToolButton* m_submit = nullptr;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_search = nullptr;
  QLabel* m_count = nullptr;
  QLabel* m_empty = nullptr;
  QWidget* m_listHost = nullptr;
  QVBoxLayout* m_list = nullptr;
};
