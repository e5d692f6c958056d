#pragma once

// The state of the Messages screen and everything that changes it, without
// any widget: the ordered start-up (the cached inbox first, then the
// server's pages), the route arguments that open a conversation, the hub's
// listeners, the return to the foreground, the inbox's names, pins, folders
// and search, and the ordered tear-down after which nothing changes any more.
// It works for the signed-in account it was made in; when that account's
// session ends, it forgets the inbox and stops.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/services/lan/lan_call_discovery.h"
#include "features/connections/services/contacts_service.h"
#include "features/messages/domain/call_log_rules.h"
#include "features/messages/domain/inbox_list.h"
#include "features/messages/presentation/controller/messages_home_prompt.h"
#include "features/messages/services/inbox_names.h"
#include "platform/app_lifecycle.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class MessagesViewMode { messages, calls, starred, aiChat };

class PeerCallLogs;
struct LanChatMessage;

class MessagesHomeController : public QObject {
  Q_OBJECT
public:
  // Whether the account this inbox belongs to is still there (not ending).
  bool hasAccount() const { return bool(m_session); }
  static constexpr Millis profileLimit{12000};
  static constexpr Millis openGroupDelay{300};
  static constexpr Millis openUserDelay{500};
  static constexpr int nextPageDistance = 150;
  static constexpr Millis searchScrollDelay{350};

  // What removing a person's call logs came to: how many this device held
  // and how many of them the server deleted.
  struct CallLogDeletion {
    int attempted = 0;
    int removed = 0;
  };

  struct Ports {
    std::function<void(const QString& text)> showMessage;  // the app's snack bar
    std::function<void(const QString& route)> replaceRoute;  // the navigator, replacing this page
    AppLifecycle* lifecycle = nullptr;                        // the foreground state; the app's when null
    MessagesHomePrompt* prompt = nullptr;                     // nothing is asked (or done) without one
    PeerCallLogs* callLogs = nullptr;                         // the account's call history when null
    // Opens a message page by its screen name and completes with its result.
    std::function<QCoro::Task<QVariant>(QString screen, QString route, QVariant input)> pushScreen;
    std::function<void()> showNewMessageDialog;
    std::function<void()> showNewCallDialog;
    // The calls: a one-to-one call, and the picker of people for a group
    // call (given the candidates, never empty). Nothing rings without them.
    std::function<void(QString peerId, bool video)> startCall;
    std::function<void(QVariantList candidates, bool video)> pickAndStartGroupCall;
  };

  // `routeArguments` may hold "openUserId" or "openGroupId".
  explicit MessagesHomeController(QVariantMap routeArguments = {}, QObject* parent = nullptr);
  ~MessagesHomeController() override;

  void setPorts(Ports ports);
  // Starts the start-up sequence; `finished` says when it is through.
  void start();
  // The ordered tear-down; later completions change nothing.
  void dispose();
  bool isMounted() const { return m_mounted; }

  // --- fields the screen renders
  QString userId() const { return m_userId; }
  QString firstName() const { return m_firstName; }
  QString lastName() const { return m_lastName; }
  bool isInitialLoad() const { return m_initialLoad; }
  const QVariantList& conversations() const { return m_inbox.conversations; }
  const QVariantList& groupConversations() const { return m_groups; }
  const QHash<QString, int>& unreadCounts() const { return m_inbox.unreadCounts; }
  // Every conversation's unread count: those listed here, and the ones the
  // store or the server's later pages know that the list has not reached.
  QHash<QString, int> unreadTotals() const;
  int unreadFor(const QString& id) const { return m_inbox.unreadCounts.value(id, 0); }
  bool isLoadingConversations() const { return m_loadingFirst; }
  bool isLoadingMoreConversations() const { return m_loadingMore; }
  bool hasMoreConversations() const { return m_inbox.hasMore; }
  int conversationOffset() const { return m_inbox.offset; }
  int conversationTotal() const { return m_inbox.total; }
  bool lastRefreshFailed() const { return m_refreshFailed; }
  const QVariantList& connections() const { return m_connections; }
  const QList<Contact>& contacts() const { return m_contacts; }
  const QSet<QString>& pinnedIds() const { return m_pinned; }
  QStringList pinnedOrder() const { return m_pinnedOrder; }
  const QSet<QString>& blockedIds() const { return m_blocked; }
  const QSet<QString>& starredIds() const { return m_starred; }
  const QSet<QString>& onlineIds() const { return m_online; }
  const QSet<QString>& deletingIds() const { return m_deleting; }
  std::optional<QVariantMap> activeChat() const { return m_activeChat; }
  std::optional<QString> activeGroupId() const { return m_activeGroupId; }
  InboxNames& names() { return m_names; }

  // --- the inbox as shown
  QString searchQuery() const { return m_searchQuery; }
  void setSearchQuery(const QString& text);
  QString activeFolderId() const { return m_activeFolderId; }
  void setActiveFolderId(const QString& id);
  ChatFolder activeFolder() const;
  // The filtered order; kept until something it reads changes. A change of
  // one entry (a message, a count) moves just that entry to its place.
  const QVariantList& filteredConversations();
  quint64 revision() const { return m_revision; }
  // How the filtered list changed since it was last made anew: one entry
  // went from row `from` to row `to` (-1: it was not shown, or is not now).
  struct ShownMove {
    QString id;  // the entry's "userId"
    qsizetype from = -1;
    qsizetype to = -1;
  };
  // Changes when the filtered list is made anew; moves are of one making.
  quint64 shownBase() const { return m_shownBase; }
  // The moves, the first of them numbered `shownMovesBegin()`.
  qsizetype shownMovesBegin() const { return m_movesBegin; }
  const QList<ShownMove>& shownMoves() const { return m_moves; }
  // Changes when the marks of tiles may have (blocked, online, the open chat).
  quint64 tilesRevision() const { return m_tilesRevision; }

  MessagesViewMode viewMode() const { return m_viewMode; }
  void setViewMode(MessagesViewMode mode);

  // --- paging
  QCoro::Task<> loadPreviousChats(bool reset = false);
  // The counts of conversations not listed yet, from every page of the server's inbox.
  QCoro::Task<> countUnreadElsewhere();
  // The list's scroll position: the next page within 150 px of the end.
  void onListScrolled(int value, int maximum);

  // --- interactions
  void openChat(const QVariantMap& entry);
  void closeChat();
  void togglePin(const QString& peerId);
  void setBlockedIds(QSet<QString> ids);
  // Brings the stars here and on the server together.
  QCoro::Task<> syncStarredFromServer();
  // Takes the star away here and on the server (later, when it is offline).
  QCoro::Task<> unstarMessage(QString messageId);
  // Reads the blocked users again (after the blocked-users page closes).
  QCoro::Task<> loadBlockedUsers();
  // A call log, a LAN message or a sent or received message shows as the
  // conversation's preview (`why` says which); the unread count stays as it is.
  void notePreview(const QVariantMap& person, const QDateTime& at, const QString& text, bool outgoing,
                   InboxList::Interaction why = InboxList::Interaction::callPreview);
  // The previews of each peer's newest call at once: one change of the list
  // and one write of the entries that changed; unread counts stay.
  void notePreviews(const QList<CallLogRules::InboxPreview>& previews);
  // One more unread message in the conversation (or group) `id`: its tile,
  // the sidebar and the app's count follow.
  void raiseUnread(const QString& id);

  // --- the open conversation's changes
  // The conversation went from this device: its entry and count go.
  void forgetConversation(const QString& peerId);
  // The preview after a message went or changed: `newest` is the open
  // thread's newest visible row, else the store's is read; a conversation
  // left without messages goes, unless `keepWhenEmpty` (a call record went,
  // and the messages may only be on the server).
  QCoro::Task<> refreshConversation(QString peerId, std::optional<QVariantMap> newest, bool keepWhenEmpty = false);

  // --- deleting a conversation
  // Asks how, then deletes; a dismissed dialog deletes nothing.
  QCoro::Task<> confirmConversationDeletion(QVariantMap entry);
  // On the server, here and with its call logs; one deletion per person at
  // a time. Never throws.
  QCoro::Task<> deleteConversation(QVariantMap entry, bool forEveryone);
  QCoro::Task<CallLogDeletion> deleteCallLogsForPeer(QString peerId);

  // --- the plus menu and the message pages
  // In the calls view the new call dialog, else the plus menu.
  void handlePlusPressed();
  QCoro::Task<> showMessagesPlusMenu();
  QCoro::Task<> openMessageSettings();
  QCoro::Task<> openArchivedChats();
  // The archive's own deletion: the peer only, no call logs. True when it went.
  QCoro::Task<bool> deleteConversationForOrganiser(QVariantMap entry);
  QCoro::Task<> openGlobalSearch();
  QCoro::Task<> createGroupThenOpen();
  // A connection chosen in the new conversation dialog: its conversation
  // opens in the messages view.
  void startConversationWith(const QVariantMap& connection);
  void startCall(const QString& peerId, bool video);
  // The people to pick are the connections other than the user.
  void startGroupCallFromPicker(bool video);
  // Counts the group as read at once, then shows it until its page closes.
  QCoro::Task<> openGroup(QJsonObject group);

  // --- nearby copies of the app on the LAN (local-only mode)
  // While the call manager holds LAN signalling.
  bool showsNearby() const;
  // In the order discovery lists them.
  QList<LanCallPeer> nearbyPeers() const;
  void openLanChat(const LanCallPeer& peer);
  // The nearby peer's name, else the id itself.
  QString lanPeerName(const QString& userId) const;

  // The sum the Messages entry of the sidebar shows: the positive counts.
  static int sidebarTotal(const QHash<QString, int>& counts);
  // "99+" above 99.
  static QString badgeText(int count);

Q_SIGNALS:
  void changed();
  // One entry's tile changed; `id` is its "userId".
  void entryChanged(const QString& id);
  void finished();
  // Opening a conversation and returning to the foreground synchronise the
  // open thread.
  void threadSyncRequested();
  void chatOpened(const QVariantMap& entry);
  void groupOpened(const QString& groupId, const QJsonObject& group);
  // The open conversation with `peerId` was deleted: its thread closes.
  void chatDismissed(const QString& peerId);
  // The open thread is asked to bring this message into view.
  void scrollToMessageRequested(const QString& messageId);
  // The nearby section appeared, went or its peers changed.
  void nearbyChanged();
  // A LAN text for the open conversation: its row goes into the thread.
  void lanRowArrived(const QVariantMap& row);

private:
  QCoro::Task<> init();
  QCoro::Task<> fetchProfile();
  QCoro::Task<> handleRouteArguments();
  QCoro::Task<> loadCachedConnections();
  QCoro::Task<QVariantList> loadCachedConversations(QString uid);
  QCoro::Task<> loadAllConnections();
  QCoro::Task<> loadUserContacts();
  QCoro::Task<QVariant> pushScreen(QString screen, QString route, QVariant input);
  PeerCallLogs& callLogs() const;
  void syncChatViewState();
  QCoro::Task<> loadGroupConversations();
  QCoro::Task<> loadStarredIds();
  QCoro::Task<> fetchPresence(QStringList ids);
  void connectHub();
  void followLanSignaling();
  void onLanInbound(const LanChatMessage& message);
  void onConnectionState(bool up);
  void onDirectError(const QJsonObject& payload);
  void onGroupMessage(const QJsonObject& payload);
  void onLifecycle(AppLifecycleState state);
  void updateGlobalUnreadCount();
  void persist(const QVariantList& entries);
  void persistEntry(const QVariantMap& entry);
  void loadPins();
  void savePins();
  void forget();
  // Something the list shows changed (its order may too).
  void bump();
  // Only marks on tiles changed (blocked, online): the order stays.
  void bumpTiles();
  // One entry changed (a message, its count): it moves on its own, and the
  // change is told once per frame, however many come in it.
  void touch(const QString& id);
  void tellTouched();
  InboxList::FilterInput filterInput() const;
  void makeShown();
  // Moves the touched entries in the filtered list; false when it has to be
  // made anew instead.
  bool moveTouched();
  bool live() const;
  void show(const QString& text);

  QVariantMap m_routeArguments;
  Ports m_ports;
  SessionGuard m_session;
  bool m_mounted = true;
  bool m_started = false;
  QString m_userId;
  QString m_firstName, m_lastName;
  bool m_initialLoad = true;
  bool m_routeArgsHandled = false;
  AppLifecycleState m_lifecycleState = AppLifecycleState::resumed;

  InboxList::Inbox m_inbox;
  // Unread counts of conversations whose count the list has not taken over
  // (from the store, then from the server's pages beyond those listed), and
  // the list's counts as last totalled: a count the list changes is its own
  // from then on.
  QHash<QString, int> m_unreadElsewhere;
  QHash<QString, int> m_countedLast;
  // Pages read for their counts before the list reached them, by offset.
  QHash<int, InboxList::Page> m_prefetched;
  bool m_countingElsewhere = false;
  // The list scrolled to a page that was on its way for the counts.
  bool m_loadWhenCounted = false;
  // Enough for any inbox a person keeps; a server that pages forever stops here.
  static constexpr int maxCountedPages = 50;
  QVariantList m_groups;
  QSet<QString> m_openedThreadIds;
  bool m_loadingFirst = false;
  bool m_loadingMore = false;
  bool m_refreshFailed = false;
  QVariantList m_connections;
  QList<Contact> m_contacts;
  InboxNames m_names{QString()};
  QSet<QString> m_pinned;
  QStringList m_pinnedOrder;
  QSet<QString> m_blocked;
  QSet<QString> m_starred;
  QSet<QString> m_online;
  QSet<QString> m_deleting;
  std::optional<QVariantMap> m_activeChat;
  std::optional<QString> m_activeGroupId;
  QString m_searchQuery;
  QString m_activeFolderId = QStringLiteral("all");
  MessagesViewMode m_viewMode = MessagesViewMode::messages;

  quint64 m_revision = 0;
  quint64 m_listRevision = 0;
  quint64 m_filteredRevision = ~quint64(0);
  QVariantList m_filtered;
  InboxList::RowHint m_filteredRows;
  QStringList m_touched;  // in the order they came, each once
  QSet<QString> m_touchedSet;
  QTimer m_tellTimer;
  quint64 m_shownBase = 0;
  qsizetype m_movesBegin = 0;
  QList<ShownMove> m_moves;
  quint64 m_tilesRevision = 0;
  bool m_nearbyShown = false;
  QPointer<LanCallDiscovery> m_nearbyStream;
};
