#pragma once

// The chat page's composer: a field of one to six lines and a send button.
// Enter alone is the send gesture and never reaches the field; Shift+Enter
// and the keypad's Enter type a line break. Without `enabled` the field
// takes no text and the button does nothing.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QKeyEvent;
class QPlainTextEdit;

namespace localai {

class ChatInput : public QWidget {
  Q_OBJECT
public:
  using Send = std::function<QCoro::Task<>(QString text)>;

  ChatInput(Send sendText, std::function<void()> stop, bool generating, bool enabled, QWidget* parent = nullptr);

  // Whether the key event is the send gesture (consumed).
  static bool isSendKey(const QKeyEvent& event);
  QPlainTextEdit* field() const { return m_field; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void send();

  Send m_sendText;
  std::function<void()> m_stop;
  bool m_generating;
  bool m_enabled;
  QPlainTextEdit* m_field = nullptr;
};

}  // namespace localai
