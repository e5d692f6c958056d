#pragma once

// A group's info page: its avatar, name and member count, the two call
// buttons, the members with their roles and menus, and the leave or delete
// row. Back (the button or the system's) ends the page with the current
// group; leaving or deleting ends it with nothing.

#include "features/messages/data/group_message.h"

#include <QWidget>

class GroupInfoController;
class QLabel;
class QToolButton;
class QVBoxLayout;

class GroupInfoScreen : public QWidget {
  Q_OBJECT
public:
  explicit GroupInfoScreen(GroupChat group, QWidget* parent = nullptr);
  // The page of "GroupInfoScreen": its input is the group's map.
  static void registerRoute();

  GroupInfoController* controller() const { return m_controller; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void render();
  void finish(const std::optional<GroupChat>& group);

  GroupInfoController* m_controller = nullptr;
  QToolButton* m_rename = nullptr;
  QLabel* m_avatar = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_count = nullptr;
  QToolButton* m_callAudio = nullptr;
  QToolButton* m_callVideo = nullptr;
  QLabel* m_membersHeader = nullptr;
  QToolButton* m_add = nullptr;
  QWidget* m_membersHost = nullptr;
  QVBoxLayout* m_members = nullptr;
  QToolButton* m_leaveDelete = nullptr;
  bool m_finished = false;
  bool m_guarded = false;
};
