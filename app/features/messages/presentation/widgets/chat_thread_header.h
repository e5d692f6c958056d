#pragma once

// The bar above an open conversation: the peer's avatar with a presence
// dot, the name, "typing…" with its dots or the presence line, the badge
// of missed calls from the peer, the call buttons and the conversation's
// menu. Its inputs are functions read at every refresh, so the bar always
// shows the host's current values.

#include "features/messages/data/dm_presence.h"

#include "core/runtime/value_notifier.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class MissedCallBadge;
class TypingDots;
class ChatThreadAvatarDot;
class ChatThreadElidedText;

enum class ChatThreadSubtitleKind { none, typing, presence };

struct ChatThreadSubtitle {
  ChatThreadSubtitleKind kind = ChatThreadSubtitleKind::none;
  QString text;
  bool isOnline() const { return kind == ChatThreadSubtitleKind::presence && text == u"Online"; }
  bool operator==(const ChatThreadSubtitle&) const = default;
};

// Typing wins over any presence; an unknown presence gives no subtitle.
ChatThreadSubtitle chatThreadSubtitle(const std::optional<DmPresence>& presence, bool typing, const QDateTime& now);

struct ChatThreadMenuAction {
  QString icon;  // asset path ("assets/icons/x.svg"); empty for none
  QString label;
  std::function<void()> onSelected;
  bool destructive = false;
};

struct ChatThreadHeaderOptions {
  // Any change redraws the title area.
  ChangeNotifier* refresh = nullptr;
  std::function<QString()> displayName;
  std::function<QWidget*(int radius)> avatarBuilder;
  std::function<bool()> peerOnline;
  std::function<ChatThreadSubtitle()> subtitle;
  std::function<void()> onTitleTap;
  std::function<void()> onVoiceCall;
  std::function<void()> onVideoCall;
  std::function<void()> onBack;  // the leading back button, when set
  QList<ChatThreadMenuAction> menuActions;
  // In place of `menuActions`: the menu button hands itself over and the caller shows its own menu.
  std::function<void(QWidget* anchor)> onMenu;
  std::function<QString()> peerUserId;
  std::function<QString()> peerEmail;
};

class ChatThreadHeader : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 56;
  static constexpr int kAvatarRadius = 17;

  explicit ChatThreadHeader(ChatThreadHeaderOptions options, QWidget* parent = nullptr);

  // Reads the inputs again.
  void refresh();

  QSize sizeHint() const override { return QSize(600, kHeight); }
  QSize minimumSizeHint() const override { return QSize(0, kHeight); }

protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();
  void retranslate();
  void openMenu();

  ChatThreadHeaderOptions m_options;
  QWidget* m_avatarSlot = nullptr;
  QWidget* m_avatar = nullptr;
  ChatThreadAvatarDot* m_dot = nullptr;
  ChatThreadElidedText* m_name = nullptr;
  QWidget* m_subtitleRow = nullptr;
  TypingDots* m_dots = nullptr;
  ChatThreadElidedText* m_subtitle = nullptr;
  MissedCallBadge* m_badge = nullptr;
  QToolButton* m_voice = nullptr;
  QToolButton* m_video = nullptr;
  QToolButton* m_menu = nullptr;
  QToolButton* m_back = nullptr;
};

// The newest pinned message under the header: a tap goes to it, the close
// button unpins it (and only that).
class PinnedMessageBanner : public QWidget {
  Q_OBJECT
public:
  PinnedMessageBanner(QString text, std::function<void()> onTap, std::function<void()> onUnpin,
                      QWidget* parent = nullptr);

  void setText(const QString& text);
  QSize sizeHint() const override;

protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void restyle();

  std::function<void()> m_onTap;
  QLabel* m_pin = nullptr;
  QLabel* m_label = nullptr;
  ChatThreadElidedText* m_text = nullptr;
  QToolButton* m_close = nullptr;
  bool m_pressed = false;
};
