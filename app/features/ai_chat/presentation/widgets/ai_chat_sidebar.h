#pragma once

// The AI chat room's list of rooms: its heading, a new chat, search, one
// row per room (pinned first, under "Pinned" and "Recent" when there are
// both) with its title, last message and a menu to pin, rename and delete,
// and the settings entry. It only shows what it is given and forwards what
// is chosen.

#include "features/ai_chat/presentation/controller/ai_chat_room_controller.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QFrame;
class QListWidget;
class QMenu;
class QToolButton;
class QPushButton;

struct AiChatSidebarActions {
  std::function<void(const QString&)> queryChanged;
  std::function<void()> newChat;
  std::function<void(const QString& id)> open;
  std::function<void(const AiConversation&)> rename;
  std::function<void(const AiConversation&)> remove;
  std::function<void(const QString& id)> togglePin;
  std::function<void()> openSettings;
};

class AiChatSidebar final : public QWidget {
  Q_OBJECT
public:
  static constexpr int columnWidth = 300;

  explicit AiChatSidebar(AiChatSidebarActions actions, QWidget* parent = nullptr);

  void setConversations(const QList<AiConversation>& items, const QString& activeId);
  const QList<AiConversation>& conversations() const { return m_items; }
  void retranslate();
  // The menu of the room at `index` of the conversations, as its ⋯ button or a right click opens it.
  void openMenuFor(int index, const QPoint& globalPos);
  // That menu, not yet shown: "pin", "rename" and "delete" as its actions' names.
  QMenu* buildMenu(int index);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void rebuildRows();

  AiChatSidebarActions m_actions;
  QList<AiConversation> m_items;
  QString m_activeId;
  QLineEdit* m_search = nullptr;
  QPushButton* m_newChat = nullptr;
  QToolButton* m_newChatIcon = nullptr;
  QFrame* m_divider = nullptr;
  QPushButton* m_settings = nullptr;
  QListWidget* m_list = nullptr;
  QLabel* m_heading = nullptr;
  QLabel* m_empty = nullptr;
  // List row → index of its conversation (section labels have none).
  QHash<int, int> m_rowOf;
};
