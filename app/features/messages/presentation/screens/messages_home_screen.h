#pragma once

// The Messages tab: the loading page until the inbox can show something,
// then the inbox (folder tabs, tiles, spinners, the empty text) beside the
// sidebar from 900 px wide, or with the sidebar in a drawer below that; the
// starred list, the calls and the assistant ("AI Studio", with its chat
// histories) in place of the inbox. The
// widgets only show the controller's state and pass on what is chosen.

#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/widgets/messages_sidebar.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class ConversationTileDelegate;
class DashboardScaffold;
class InboxListModel;
class QLabel;
class QListView;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;
class HalvixSpinner;
class QHBoxLayout;
class AvatarLoader;
class ChatThreadOpener;
class MessagesHomeDialogs;
class CallSurfaceView;
class CallsTabController;
class InboxAssistant;

class MessagesHomeScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/messages";
  static constexpr int wideFrom = 900;
  static constexpr Millis starredScrollDelay{250};

  explicit MessagesHomeScreen(QVariantMap routeArguments = {}, QWidget* parent = nullptr, bool startNow = true);
  ~MessagesHomeScreen() override;

  MessagesHomeController& controller() { return *m_controller; }
  InboxListModel* inboxModel() const { return m_model; }
  QListView* inboxList() const { return m_list; }
  ConversationTileDelegate* tileDelegate() const { return m_delegate; }
  MessagesSidebar* sidebar() const { return m_sidebar; }
  CallSurfaceView* callSurface() const { return m_callSurface; }
  bool isNarrow() const { return m_narrow; }
  bool isDrawerOpen() const;
  void openDrawer();
  void closeDrawer();
  void selectSection(MessagesSidebarSection section);
  // The title the header shows now.
  QString title() const;
  // The menu of a person's tile, as it would open (for the tile at `row`).
  QList<QAction*> tileMenuActions(int row, QObject* owner);

  // Registers the tab with the dashboard shell.
  static void registerTab();
  // The assistant's mode ("AI Studio") and its chat-histories dialog.
  InboxAssistant& assistant() const { return *m_assistant; }
  void showAiStudio();
  void showChatRoomsDialog();

Q_SIGNALS:
  // The open thread is asked to bring this message into view.
  void scrollToMessageRequested(const QString& messageId);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void renderState();
  void renderTitle();
  void fitStudioButton();
  void renderFolderTabs();
  void placeSidebar();
  void openEntry(const QModelIndex& index);
  void showTileMenu(const QModelIndex& index, const QPoint& globalPos);
  void openBlockedUsers();
  void showNewMessageDialog();
  void showNewCallDialog();
  // Records a voice or video note and sends it into the open conversation
  // with `peerId` (the one an unanswered call opened).
  QCoro::Task<> recordNoteFor(QString peerId, bool video);
  void loadStarred();
  void showStarred(const QVariantList& rows, bool failed);
  void openStarred(const QVariantMap& entry, const QString& messageId);
  QWidget* buildLoadingPage();
  QWidget* buildInboxColumn();
  // The starred list's page, made the first time it is asked for.
  QWidget* starredPage();

  MessagesHomeController* m_controller = nullptr;
  std::unique_ptr<MessagesHomeDialogs> m_dialogs;
  ChatThreadOpener* m_opener = nullptr;
  CallSurfaceView* m_callSurface = nullptr;
  AvatarLoader* m_avatars = nullptr;
  QStackedLayout* m_pages = nullptr;
  DashboardScaffold* m_loadingScaffold = nullptr;
  DashboardScaffold* m_mainScaffold = nullptr;
  QWidget* m_titleHost = nullptr;
  QWidget* m_body = nullptr;
  QHBoxLayout* m_row = nullptr;
  QWidget* m_sidebarColumn = nullptr;
  MessagesSidebar* m_sidebar = nullptr;
  QWidget* m_drawer = nullptr;
  QWidget* m_scrim = nullptr;
  QStackedWidget* m_content = nullptr;
  QWidget* m_inboxColumn = nullptr;
  QWidget* m_bannerSlot = nullptr;
  QWidget* m_folderTabs = nullptr;
  QHBoxLayout* m_folderRow = nullptr;
  QStackedWidget* m_inboxPages = nullptr;
  QListView* m_list = nullptr;
  InboxListModel* m_model = nullptr;
  ConversationTileDelegate* m_delegate = nullptr;
  QLabel* m_empty = nullptr;
  HalvixSpinner* m_moreSpinner = nullptr;
  QWidget* m_starredPage = nullptr;
  QStackedWidget* m_starredPages = nullptr;
  QVBoxLayout* m_starredRows = nullptr;
  QLabel* m_starredEmpty = nullptr;
  CallsTabController* m_callsTab = nullptr;
  QWidget* m_callsPage = nullptr;
  QWidget* m_aiPage = nullptr;
  InboxAssistant* m_assistant = nullptr;
  QWidget* m_aiStudioButton = nullptr;
  QWidget* m_aiHistoryButton = nullptr;
  bool m_narrow = false;
  bool m_showStarred = false;
  QString m_renderedTitle;
  bool m_renderedNarrow = false;
  bool m_titleBuilt = false;
  QStringList m_renderedFolders;
  QString m_renderedActiveFolder;
};
