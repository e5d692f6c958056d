#pragma once

// The conversation of one controller: a bubble per message, or an
// invitation while there is none. Every rebuild ends scrolled to the last
// message (150 ms, easing out).

#include <QScrollArea>

class QVBoxLayout;

namespace localai {

class LocalChatController;

class ChatMessagesView : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int scrollMs = 150;
  explicit ChatMessagesView(LocalChatController* controller, QWidget* parent = nullptr);
  void setController(LocalChatController* controller);
  // Shows the controller's messages again.
  void rebuild();

private:
  void scrollToEnd();

  LocalChatController* m_ctrl = nullptr;
  QVBoxLayout* m_rows = nullptr;
};

}  // namespace localai
