#pragma once

// The chat-histories dialog of AI Studio: the rooms the controller holds (the
// local database's at once, the server's when they come), a refresh from
// the cloud, a card per room that switches AI Studio to it, and delete.

#include <QFrame>
#include <QPointer>

#include <functional>

class AiStudioController;
class HalvixSpinner;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class AiChatHistoriesDialog final : public QFrame {
  Q_OBJECT
public:
  static constexpr int contentHeight = 400;

  AiChatHistoriesDialog(AiStudioController* controller, std::function<void()> close, QWidget* parent = nullptr);

  // The cards shown, in order.
  QList<QWidget*> cards() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void render();

  QPointer<AiStudioController> m_controller;
  std::function<void()> m_close;
  QLabel* m_title = nullptr;
  QToolButton* m_refresh = nullptr;
  QStackedWidget* m_pages = nullptr;
  QLabel* m_empty = nullptr;
  QWidget* m_cards = nullptr;
  QVBoxLayout* m_cardsLayout = nullptr;
};
