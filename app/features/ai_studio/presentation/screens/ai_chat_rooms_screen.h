#pragma once

// The chat history screen on "/dashboard/ai-rooms": the user's AI chat rooms
// as cards (title, last message, delete), a spinner while they load, the
// failure's sentence with Retry, and a button that starts a new chat. A
// card opens its room; coming back reloads the list, as F5 does.

#include <QWidget>

class AiChatRoomsController;
class DashboardScaffold;
class HalvixPageState;
class QScrollArea;
class QVBoxLayout;

class AiChatRoomsScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "/dashboard/ai-rooms";
  static void registerRoute();

  explicit AiChatRoomsScreen(QWidget* parent = nullptr, bool startNow = true);
  ~AiChatRoomsScreen() override;

  AiChatRoomsController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void applyTexts();
  void renderState();
  void openRoom(const QString& roomId);
  void startNewChat();

  AiChatRoomsController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  HalvixPageState* m_page = nullptr;
  QScrollArea* m_list = nullptr;
  QWidget* m_cards = nullptr;
  QVBoxLayout* m_cardsLayout = nullptr;
};
