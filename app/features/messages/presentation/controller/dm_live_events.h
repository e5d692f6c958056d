#pragma once

// The direct-message hub's live events while the messages screen lives:
// new texts, attachments and voice notes, the echoes of what this user sent,
// delivery, reading and edits, the peers' presence and typing, and group
// previews. Each event changes the open thread's rows, the unread counts and
// the local message database, and answers the hub (read marks, receipts).
//
// Belongs to the screen; its listeners go with it. It works for the account
// it was made in and does nothing once that account's session ends.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "features/messages/data/dm_presence.h"
#include "features/messages/data/message_kind.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class OpenThreadRows;

class DmLiveEvents : public QObject {
  Q_OBJECT
public:
  static constexpr Millis peerTypingWindow{5000};
  static constexpr Millis typingSweep{1000};
  static constexpr int presenceBatchLimit = 100;

  // Called by the echo of an own text; a deletion asked for before the server
  // knew the message is carried out with `messageId`.
  using TextEchoListener = std::function<void(const QString& to, const QString& body, const QDateTime& at,
                                              const QString& messageId)>;

  explicit DmLiveEvents(QString userId, QObject* parent = nullptr);
  ~DmLiveEvents() override;

  // Registers the listeners and brings the hub up.
  QCoro::Task<> start();
  void setTextEchoListener(TextEchoListener listener) { m_onTextEcho = std::move(listener); }
  // Where a message for a conversation not open is counted (the inbox the
  // screen shows); without one the counts here and their total are used.
  void setUnreadSink(std::function<void(const QString& id)> sink) { m_unreadSink = std::move(sink); }

  // Null rows: no conversation open.
  void openConversation(const QString& peerUserId, OpenThreadRows* rows);
  void closeConversation();

  // --- unread counts (peer or group id → count)
  void setUnreadCounts(QHash<QString, int> counts);
  const QHash<QString, int>& unreadCounts() const { return m_unread; }
  int unreadFor(const QString& id) const { return m_unread.value(id, 0); }

  // --- presence and typing
  // The first 100 distinct non-empty ids; nothing without a connection.
  QCoro::Task<> fetchPresence(QStringList userIds);
  // The ids one presence query asks for: empty ones and repeats dropped (the
  // first keeps its place), `self` left out, at most `presenceBatchLimit`.
  static QStringList presenceBatch(const QStringList& userIds, const QString& self = QString());
  std::optional<DmPresence> presenceOf(const QString& userId) const;
  bool isPeerTyping(const QString& peerUserId) const;
  int peerActivityTick() const { return m_activityTick; }

  // --- groups (entries with the group id under "userId")
  void setGroupConversations(QVariantList groups) { m_groups = std::move(groups); }
  const QVariantList& groupConversations() const { return m_groups; }

Q_SIGNALS:
  void unreadChanged(const QString& id);
  // A message of `peerUserId` (or to it) is the conversation's newest.
  void conversationTouched(const QString& peerUserId, const QVariantMap& row);
  // A new row entered the open thread.
  void incomingShown(const QVariantMap& row);
  void voiceAlertRequested(const QString& senderUserId);
  void peerActivityChanged();
  void groupsChanged();
  void groupsReloadRequested();
  // An edit may have changed the conversation's preview.
  void previewStale(const QString& peerUserId);

private:
  void onIncoming(const QJsonObject& payload, bool voice);
  void onTextSent(const QJsonObject& payload);
  void onMediaSent(const QJsonObject& payload, MessageKind kind);
  void onDelivered(const QJsonObject& payload);
  void onRead(const QJsonObject& payload);
  void onEdited(const QJsonObject& payload);
  void onPresence(const QJsonObject& payload);
  void onTyping(const QJsonObject& payload);
  void onGroupMessage(const QJsonObject& payload);
  // While the open thread's history is coming, the event waits for it.
  bool waitForHistory(const QString& peer, std::function<void()> apply);
  void raiseUnread(const QString& id);
  void publishTotal();
  void notifyActivity();
  void scheduleTypingSweep();
  bool isOpen(const QString& peer) const { return m_peer && *m_peer == peer && m_rows; }
  bool live() const { return static_cast<bool>(m_session); }

  QString m_userId;
  SessionGuard m_session;
  std::optional<QString> m_peer;
  OpenThreadRows* m_rows = nullptr;
  QHash<QString, int> m_unread;
  QHash<QString, DmPresence> m_presence;
  QHash<QString, QDateTime> m_peerTypingUntil;
  ClockTimer m_typingSweep;
  int m_activityTick = 0;
  QVariantList m_groups;
  TextEchoListener m_onTextEcho;
  std::function<void(const QString&)> m_unreadSink;
};
