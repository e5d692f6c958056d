#pragma once

// The AI chat composer: the strip of attachments waiting to go, then a
// rounded box with the menu button (attach, choose the model) and the text
// field, and one round button that sends the turn, or opens a live
// conversation while there is nothing to send (dimmed while the composer is
// disabled). Enter sends when there is something to send; Shift+Enter and
// Ctrl+Enter break the line. The composer shows what its owner sets and
// forwards what the user does.

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/services/ai_chat/composer_attachment.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AutoDirectionInput;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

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
  static constexpr int chipMaxWidth = 220;

  explicit AiChatComposer(AiChatComposerActions actions, QWidget* parent = nullptr);

  // Sets the field's text without telling `textChanged`; the cursor goes to its end.
  void setText(const QString& text);
  QString text() const;
  void setCanSend(bool canSend);
  void setComposerEnabled(bool enabled);
  bool composerEnabled() const { return m_enabled; }
  // The field's hint while enabled and while not; empty keeps the composer's own.
  void setHints(const QString& hint, const QString& disabledHint);
  void setModelLabel(const QString& label);
  // Whether a live conversation can be opened at all.
  void setLiveAvailable(bool available);
  void setAttachments(const QList<ComposerAttachment>& attachments);
  void focusInput();

  QPlainTextEdit* input() const { return m_input; }
  // The menu sheet; its rows close it and then act.
  QCoro::Task<> openMenu();
  QWidget* buildMenu(const HalvixOverlayPresenter::Close& close) const;
  // Pictures decoded for chips since the start: each attachment once.
  static int thumbnailsDecoded();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void apply();
  void restyle();
  void retranslate();
  void fitHeight();
  void rebuildChips();
  void insertNewline();
  QPixmap thumbnailFor(const ComposerAttachment& attachment);

  AiChatComposerActions m_actions;
  QScrollArea* m_strip = nullptr;
  QWidget* m_chips = nullptr;
  QHBoxLayout* m_chipLayout = nullptr;
  QWidget* m_box = nullptr;
  QToolButton* m_menu = nullptr;
  QPlainTextEdit* m_input = nullptr;
  AutoDirectionInput* m_direction = nullptr;
  QPushButton* m_send = nullptr;
  QPushButton* m_live = nullptr;
  QList<ComposerAttachment> m_attachments;
  // Thumbnails by the bytes they were decoded from; a null pixmap marks a picture that does not decode.
  QHash<const char*, QPixmap> m_thumbs;
  QString m_hint;
  QString m_disabledHint;
  QString m_modelLabel;
  bool m_canSend = false;
  bool m_enabled = true;
  bool m_liveAvailable = true;
  bool m_setting = false;
};
