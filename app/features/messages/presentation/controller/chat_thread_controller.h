#pragma once

// The open direct conversation, without any widget: opening it (the cached
// rows at once, then the hub's history merged over them, saved and
// acknowledged), catching up whenever the hub comes back, older pages
// towards the start of the history, and closing it. Every opening carries a
// generation number: a step that resumes after a wait and finds another
// generation stops without touching the rows, so rows of one conversation
// never reach another.
//
// It belongs to the signed-in account's session it was made in, and stops
// when that session ends.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "features/messages/data/thread_row.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ChatThreadController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis hubPollInterval{200};
  static constexpr Millis hubWaitLimit{5000};
  static constexpr int fullHistorySize = 200;
  static constexpr int olderPageDistance = 150;
  // Own rows keep this device's clock; when no row carries a server time,
  // the catch-up starts this much before the oldest row.
  static constexpr qint64 anchorMarginSecs = 600;

  struct Ports {
    std::function<void()> pushThreadRoute;     // the navigator shows the thread page
    std::function<void()> dismissThreadRoute;  // the navigator pops the thread page
  };

  explicit ChatThreadController(QObject* parent = nullptr);
  ~ChatThreadController() override;

  void setPorts(Ports ports);

  // Opens the conversation of `entry` ("userId", "displayName", "firstName",
  // "lastName", "email"); completes when the hub's history is merged in.
  QCoro::Task<> open(QVariantMap entry);
  // Closes the open conversation (and its page).
  void close();
  // The thread page was popped.
  void threadRouteCompleted();
  // Brings the open thread up to date with what is newer on the server.
  // Requests that arrive while one runs are served by one more run.
  QCoro::Task<> catchUp();
  // The next older page of the open thread.
  QCoro::Task<> loadOlder();
  // The message area scrolled: `fromNewest` px from the newest end, `leftBeyondOldest`
  // px of extent left before the oldest end.
  void onScrolled(int fromNewest, int leftBeyondOldest);
  // The user sent something: the area follows the newest row again.
  void followNewest() { m_stickToBottom = true; }

  // --- what the thread page shows
  bool isOpen() const { return m_entry.has_value(); }
  // The open conversation's entry; empty when none is open.
  QVariantMap entry() const { return m_entry.value_or(QVariantMap{}); }
  QString peerId() const;
  QString displayName() const;
  // Newest first.
  const QList<ThreadRow>& rows() const { return m_rows; }
  bool hasOlderMessages() const { return m_hasOlder; }
  bool isLoadingOlder() const { return m_loadingOlder; }
  // The opening's history has not come yet (cached rows may be shown).
  bool isLoadingHistory() const { return m_loadingHistory; }
  std::optional<QDateTime> oldestLoadedAt() const { return m_oldestLoadedAt; }
  bool stickToBottom() const { return m_stickToBottom; }
  bool isThreadRouteOpen() const { return m_threadRouteOpen; }
  quint64 generation() const { return m_generation; }
  quint64 revision() const { return m_revision; }

  // A row that got its server id keeps the key it was first shown under:
  // row key → the key the page knows the row by.
  const QHash<QString, QString>& keyAliases() const { return m_keyAliases; }
  QString viewKey(const ThreadRow& row) const;

  // An event about `peer` (empty: it does not say) that arrives while the
  // opening's history loads waits for it, in order; false when it applies now.
  bool deferWhileLoading(const QString& peer, std::function<void()> apply);

  // --- the open thread's rows by id ("messageId", "id" or "localId")
  // A row of the same key is updated in place; a new one goes in by its time.
  void addRow(const QVariantMap& row);
  // False when no row has that id.
  bool replaceRow(const QString& id, const QVariantMap& row);
  bool removeRow(const QString& id);
  // The conversation's disappearing timer may have changed: its expired rows
  // go from the store and from the thread on screen.
  QCoro::Task<> applyDisappearingTimer();

  // --- hub events that take something away or change a message's decorations
  void onMessageDeleted(const QJsonObject& payload);
  void onConversationDeleted(const QJsonObject& payload);
  void onMessagePinned(const QJsonObject& payload);
  void onReactionChanged(const QJsonObject& payload);
  // The peer of an event or row: whoever of sender and recipient is not the user.
  static QString otherUserId(const QVariantMap& payload, const QString& myUserId);
  // Peers whose history was brought here from the server (opened on this device).
  const QSet<QString>& synchronisedPeers() const { return m_synchronised; }

  // The rules the opening and catch-up use.
  // Newest first: a list whose first row is older than its last is reversed.
  static QList<ThreadRow> normalizeCachedOrder(QList<ThreadRow> rows);
  // The rows the thread opens on from the store's latest page: newest
  // first, each message once.
  static QList<ThreadRow> cachedPage(QList<ChatMessageRow> stored);
  // Same length, and row by row the same key and the same values.
  static bool sameRows(const QList<ThreadRow>& a, const QList<ThreadRow>& b);
  // The time from which a catch-up asks for newer rows: the newest row whose
  // time the server gave (a row of the peer, or one not made on this
  // device); without one, the oldest row's time less the margin.
  static std::optional<QDateTime> catchUpAnchor(const QList<ThreadRow>& rows, const QString& peerId);

Q_SIGNALS:
  void changed();
  void opened(const QString& peerId);
  void closed();
  // The conversation with `peerId` is left for another one.
  void peerLeft(const QString& peerId);
  // The message area goes to its newest end.
  void autoScrollRequested(bool animated);
  // Only the reaction chips of that row (by row key) change.
  void rowReactionsChanged(const QString& key);
  // A row of the conversation went: the inbox refreshes its entry.
  void conversationTouched(const QString& peerId);
  // The conversation is gone from this device: the inbox drops its entry.
  void conversationRemoved(const QString& peerId);

private:
  bool live() const;
  bool current(quint64 generation) const;
  void bump();
  void resetThread();
  // The events that waited for the history, in the order they came.
  void releaseDeferred();
  QCoro::Task<> sweepDisappearing(QString peer);
  QCoro::Task<QList<ThreadRow>> loadCached(QString peer, quint64 generation);
  QCoro::Task<bool> waitForHub(quint64 generation);
  QCoro::Task<> catchUpOnce();
  void acknowledge(const QList<ThreadRow>& fetched, QString peer, quint64 generation);
  void save(const QList<ThreadRow>& rows, const QString& peer);
  // The rows of an opening whose fetch answered, with how far the history now reaches.
  void saveHistory(const QList<ThreadRow>& rows, const QList<ThreadRow>& fetched, std::optional<qint64> heldUntil,
                   const QString& peer);
  void listenToHub();
  QCoro::Task<> afterDeletion(QString id, QString peer);
  QCoro::Task<> purgeConversation(QString peer);
  // The open thread's row whose server identifier is `id`; -1 when none.
  int indexOfIdentifier(const QString& id) const;
  bool showsPeer(const QString& peer) const;

  Ports m_ports;
  SessionGuard m_session;
  QString m_userId;
  std::optional<QVariantMap> m_entry;
  QList<ThreadRow> m_rows;
  bool m_hasOlder = true;
  bool m_loadingOlder = false;
  bool m_loadingHistory = false;
  QList<std::function<void()>> m_deferred;
  QHash<QString, QString> m_keyAliases;
  std::optional<QDateTime> m_oldestLoadedAt;
  bool m_stickToBottom = true;
  bool m_threadRouteOpen = false;
  bool m_catchingUp = false;
  bool m_listening = false;
  bool m_catchUpAgain = false;
  quint64 m_generation = 0;
  quint64 m_revision = 0;
  QSet<QString> m_synchronised;
  // The row keys of m_rows as they stood at m_keysRevision: a new message
  // is told from an update without reading every row's key.
  QSet<QString> m_keys;
  quint64 m_keysRevision = ~quint64(0);
};
