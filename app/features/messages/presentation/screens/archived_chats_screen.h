#pragma once

// The archived chats page: the archived rows of the Messages screen's list,
// opened with a tap or selected with a long press for unarchiving, muting or
// deleting together. Everything it shows is read again from its controller
// (and the stores behind it) on every change.

#include "features/messages/presentation/controller/messages_home_handoffs.h"

#include <QWidget>

#include <memory>

class ArchivedChatsController;
class DashboardScaffold;
class QToolButton;
class QVBoxLayout;

class ArchivedChatsScreen : public QWidget {
  Q_OBJECT
public:
  explicit ArchivedChatsScreen(std::shared_ptr<ArchivedChatsHandoff> handoff, QWidget* parent = nullptr);
  ~ArchivedChatsScreen() override;

  ArchivedChatsController* controller() const { return m_controller; }

private:
  void render();

  ArchivedChatsController* m_controller;
  DashboardScaffold* m_frame = nullptr;
  QWidget* m_actions = nullptr;
  QToolButton* m_closeSelection = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_column = nullptr;
};
