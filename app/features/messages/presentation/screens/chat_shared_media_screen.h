#pragma once

// A conversation's shared items in four tabs: a grid of photos and videos,
// and lists of files, links and voice messages. Choosing an item closes the
// page with its message id.

#include "features/messages/presentation/screens/chat_shared_media_controller.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QStackedLayout;
class QStackedWidget;

class ChatSharedMediaScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* screenName = "ChatSharedMediaScreen";
  static constexpr int gridColumns = 3;
  static constexpr int gridGap = 2;

  explicit ChatSharedMediaScreen(ChatSharedMediaController::Options options, QWidget* parent = nullptr,
                                 bool startNow = true);
  ~ChatSharedMediaScreen() override;

  // The page of the "ChatSharedMediaScreen" target; its arguments are a map
  // of "myUserId", "peerUserId" and "peerName".
  static void registerRoute();

  ChatSharedMediaController* controller() const { return m_controller; }
  void selectTab(ChatSharedMediaController::Tab tab);
  // Closes the page with the row's id; a row without one does nothing.
  void open(const QVariantMap& row);

private:
  void render();
  void showPage(ChatSharedMediaController::Tab tab);
  QWidget* buildPage(ChatSharedMediaController::Tab tab);
  QWidget* buildGrid();
  QWidget* buildList(ChatSharedMediaController::Tab tab);

  ChatSharedMediaController* m_controller = nullptr;
  QList<QAbstractButton*> m_tabs;
  QStackedLayout* m_body = nullptr;
  QStackedWidget* m_pages = nullptr;
  bool m_built = false;
};
