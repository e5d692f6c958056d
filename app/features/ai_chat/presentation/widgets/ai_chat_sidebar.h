#pragma once

// The AI chat room's list of rooms: search, a new chat, one row per room
// (pinned first) with its title and last message, and per room pin, rename
// and delete. It only shows what it is given and forwards what is chosen.

#include "features/ai_chat/presentation/controller/ai_chat_room_controller.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

struct AiChatSidebarActions {
  std::function<void(const QString&)> queryChanged;
  std::function<void()> newChat;
  std::function<void(const QString& id)> open;
  std::function<void(const AiChatSidebarItem&)> rename;
  std::function<void(const AiChatSidebarItem&)> remove;
  std::function<void(const QString& id)> togglePin;
  std::function<void()> openSettings;
};

class AiChatSidebar final : public QWidget {
  Q_OBJECT
public:
  static constexpr int columnWidth = 300;

  explicit AiChatSidebar(AiChatSidebarActions actions, QWidget* parent = nullptr);

  void setConversations(const QList<AiChatSidebarItem>& items, const QString& activeId);
  const QList<AiChatSidebarItem>& conversations() const { return m_items; }
  void retranslate();
  // The row menu of a room, as a right click opens it.
  void openMenuFor(int row, const QPoint& globalPos);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  AiChatSidebarActions m_actions;
  QList<AiChatSidebarItem> m_items;
  QString m_activeId;
  QLineEdit* m_search = nullptr;
  QPushButton* m_newChat = nullptr;
  QPushButton* m_settings = nullptr;
  QListWidget* m_list = nullptr;
};
