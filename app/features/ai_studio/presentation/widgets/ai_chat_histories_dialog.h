#pragma once

// The chat-histories dialog of AI Studio: the rooms the controller holds (the
// local database's at once, the server's when they come), a refresh from
// the cloud, a card per room that switches AI Studio to it, and delete. The
// cards are rows of one list, painted as they scroll into view.

#include <QFrame>
#include <QListView>
#include <QPointer>

#include <functional>

class AiStudioController;
class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;

class AiChatHistoriesDialog final : public QFrame {
  Q_OBJECT
public:
  static constexpr int contentHeight = 400;

  AiChatHistoriesDialog(AiStudioController* controller, std::function<void()> close, QWidget* parent = nullptr);

  QListView* list() const { return m_list; }
  // The cards' titles, in order, as shown.
  QStringList titles() const;
  // A card's delete button, in the list's viewport.
  QRect deleteRect(int row) const;
  // Presses a card (its delete button when `onDelete`).
  void press(int row, bool onDelete);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void renderState();

  QPointer<AiStudioController> m_controller;
  std::function<void()> m_close;
  QLabel* m_title = nullptr;
  QToolButton* m_refresh = nullptr;
  QStackedWidget* m_pages = nullptr;
  QLabel* m_empty = nullptr;
  QListView* m_list = nullptr;
  QStandardItemModel* m_model = nullptr;
  bool m_refreshAsked = false;
};
