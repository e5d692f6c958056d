#pragma once

// The page of one group conversation: the app bar (avatar, name, the typing
// line or the member count, the two calls and the info), the pinned
// message, the timeline of messages and roster lines, the mention
// suggestions and the composer with its reply or edit banner. It renders
// its controller and forwards input; the controller holds the state.

#include "features/messages/data/group_message.h"
#include "features/messages/presentation/controller/thread_call_host.h"

#include <QHash>
#include <QString>
#include <QPointer>
#include <QWidget>

#include <memory>

class GroupChatController;
class GroupMentionSuggestions;
class PinnedMessageBanner;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TypingDots;
struct GroupMessage;

class GroupChatScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/messages/group";

  // `startNow`: the controller starts when the page is built (tests may drive it).
  explicit GroupChatScreen(GroupChat group, QWidget* parent = nullptr, bool startNow = true);
  ~GroupChatScreen() override;

  // The four group pages: the chat ("group" in its input, and "callHost"
  // when the Messages screen opens it), its info, the new group and the
  // list of groups.
  static void registerRoutes();

  // While a call runs, its page stands in for the conversation, which is
  // back when the call ends or is minimised. Without a host the call shows
  // on the Messages screen.
  void setCallHost(std::shared_ptr<ThreadCallHost> host);
  QWidget* callPage() const { return m_callPage; }

  GroupChatController* controller() const { return m_controller; }
  QPlainTextEdit* composer() const { return m_composer; }
  // The message row's widget, for the menu and for tests.
  QWidget* rowOf(const QString& messageId) const { return m_rowWidgets.value(messageId); }
  void openMenuFor(const QString& messageId, QPoint globalPos);
  // Lays the rows out now instead of on the next turn of the event loop.
  void renderRowsNow() { renderRows(); }

protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void renderChrome();
  void renderRows();
  void queueRows();
  QWidget* buildBubble(const GroupMessage& message, QWidget* parent);
  QString rowSignature(const GroupMessage& message) const;
  void scrollToBottom();
  void scrollTo(const QString& messageId);
  void closePage();
  void followCall();

  GroupChatController* m_controller = nullptr;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_chatPage = nullptr;
  QPointer<QWidget> m_callPage;
  std::shared_ptr<ThreadCallHost> m_callHost;
  QLabel* m_avatar = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  TypingDots* m_typingDots = nullptr;
  QToolButton* m_audio = nullptr;
  QToolButton* m_video = nullptr;
  QToolButton* m_info = nullptr;
  PinnedMessageBanner* m_pinned = nullptr;
  QString m_pinnedId;
  QStackedLayout* m_area = nullptr;
  QLabel* m_loading = nullptr;
  QLabel* m_empty = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_rowsHost = nullptr;
  QVBoxLayout* m_rows = nullptr;
  QHash<QString, QWidget*> m_rowWidgets;
  struct RowEntry {
    QString signature;
    QWidget* widget = nullptr;
  };
  // By "msg:" or "sys:" and the id: each row with what it shows.
  QHash<QString, RowEntry> m_rowCache;
  QString m_rowsLook;
  GroupMentionSuggestions* m_suggestions = nullptr;
  QWidget* m_banner = nullptr;
  QLabel* m_bannerTitle = nullptr;
  QLabel* m_bannerPreview = nullptr;
  QToolButton* m_bannerCancel = nullptr;
  QToolButton* m_videoNote = nullptr;
  QPlainTextEdit* m_composer = nullptr;
  QToolButton* m_send = nullptr;
  bool m_rowsQueued = false;
  bool m_settingText = false;
  bool m_stickToBottom = false;
};
