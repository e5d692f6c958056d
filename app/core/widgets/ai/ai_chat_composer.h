#pragma once

// The AI chat composer: the attachments waiting to go, then one row of the
// attach button, the model menu, the text field and the send button, which
// gives its place to the live-conversation button while there is nothing to
// send. Enter sends; Shift+Enter and Ctrl+Enter break the line. While the
// composer is disabled its field shows the hint of that state and the
// live-conversation button is dimmed. It shows what it is given and
// forwards what the user does.

#include "core/services/ai_chat/composer_attachment.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;

struct AiChatComposerActions {
  std::function<void(const QString& text)> textChanged;
  std::function<void()> send;
  std::function<void()> chooseModel;
  std::function<void()> attach;
  std::function<void(int index)> removeAttachment;
  std::function<void()> liveConversation;
};

class AiChatComposer final : public QWidget {
  Q_OBJECT
public:
  static constexpr int maxLines = 6;

  explicit AiChatComposer(AiChatComposerActions actions, QWidget* parent = nullptr);

  // Sets the field's text without telling `textChanged`; the cursor goes to its end.
  void setText(const QString& text);
  QString text() const;
  // The send button shows while the composer is enabled and there is something to send.
  void setCanSend(bool canSend);
  void setComposerEnabled(bool enabled);
  bool composerEnabled() const { return m_enabled; }
  void setHints(const QString& hint, const QString& disabledHint);
  void setModelLabel(const QString& label);
  // Whether a live conversation can be opened at all.
  void setLiveAvailable(bool available);
  void setAttachments(const QList<ComposerAttachment>& attachments);
  void focusInput();

  QPlainTextEdit* input() const { return m_input; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void apply();
  void restyle();
  void retranslate();
  void fitHeight();
  void followDirection();

  AiChatComposerActions m_actions;
  QWidget* m_pending = nullptr;
  QHBoxLayout* m_pendingLayout = nullptr;
  QPushButton* m_attach = nullptr;
  QPushButton* m_model = nullptr;
  QPlainTextEdit* m_input = nullptr;
  QPushButton* m_send = nullptr;
  QPushButton* m_live = nullptr;
  QList<ComposerAttachment> m_attachments;
  QString m_hint;
  QString m_disabledHint;
  bool m_canSend = false;
  bool m_enabled = true;
  bool m_liveAvailable = false;
  bool m_setting = false;
};
