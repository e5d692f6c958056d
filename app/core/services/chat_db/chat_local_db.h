#pragma once

// The local message database ("chat_cache.db"): direct conversations and
// their messages, the contact cache, starred messages, the outbox of unsent
// texts and the cached AI chat rooms. Rows of every signed-in account lie
// side by side and stay apart by their owner column.
//
// Records are key-value maps, except the conversation page, which also comes
// as typed rows read straight from the statement. Stored times are epoch
// milliseconds; reads give them back as local ISO-8601 text unless a field
// says otherwise. Rows are read, and records made, on the database's own
// thread. Database errors reach the caller.

#include "core/runtime/sqlite_connection.h"
#include "core/services/chat_db/chat_message_row.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

// A record whose required field is missing or of the wrong kind.
class ChatRecordError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

class ChatLocalDb {
public:
  static constexpr int schemaVersion = 14;
  static constexpr int conversationPageSize = 40;
  static constexpr int messagePageSize = 200;
  static constexpr int searchLimit = 400;
  static constexpr int chatRoomPageSize = 50;
  static constexpr int chatMessagePageSize = 1000;

  // Where the file lies; the settings' cache view reads its size from here.
  static QString databasePath();

  // The open connection; the first call opens (and migrates) the file. A
  // failed open is not kept, so the next call tries again.
  static QCoro::Task<std::shared_ptr<SqliteConnection>> database();

  // Empties every cached table of every user (the outbox and stars stay) and
  // returns the space to the file system.
  static QCoro::Task<> clearCache();
  // Removes one user's rows from every table, in one transaction.
  static QCoro::Task<> clearUserData(QString userId);

  // Integers are epoch milliseconds; date-times and ISO texts (local time
  // without a zone designator) are converted; anything else is now.
  static qint64 parseTimestamp(const QVariant& value);
  // Local time, no zone designator, with milliseconds.
  static QString formatTimestamp(qint64 msSinceEpoch);

  // Direct messages. `id` arguments of the updates and the removal match the
  // row id, the server id or the client id of the owner's rows only.
  static QCoro::Task<> saveMessage(QString userId, QVariantMap record);
  // As saveMessage, but a row already stored under the record's id is
  // replaced only when it has the same conversation and the same sender;
  // false when such a row is elsewhere, and then nothing is written.
  static QCoro::Task<bool> saveMessageInConversation(QString userId, QVariantMap record);
  // Writes the record only when no row of the owner has its id (as row id,
  // server id or client id); false, and nothing written, otherwise.
  static QCoro::Task<bool> insertMessageIfAbsent(QString userId, QVariantMap record);
  static QCoro::Task<> saveMessages(QString userId, QString otherUserId, QVariantList records);
  // Rows that came from the hub's history, with the time up to which that
  // history is now held here. Rows saved any other way (a live message, an
  // own send) say nothing about the messages before them.
  static QCoro::Task<> saveHistory(QString userId, QString otherUserId, QVariantList records, qint64 heldUntilMs);
  // The time up to which the conversation's history is held; none before
  // its history was first fetched.
  static QCoro::Task<std::optional<qint64>> historyHeldUntil(QString userId, QString otherUserId);
  // The conversation's newest page, newest first, as typed rows.
  static QCoro::Task<QList<ChatMessageRow>> getMessageRows(QString userId, QString otherUserId);
  // The same page as key-value records.
  static QCoro::Task<QVariantList> getMessages(QString userId, QString otherUserId);
  static QCoro::Task<int> getMessagesCount(QString userId, QString otherUserId);
  static QCoro::Task<std::optional<QVariantMap>> getLastVisibleMessage(QString userId, QString otherUserId);
  static QCoro::Task<QVariantList> searchMessages(QString userId, QString query, QString otherUserId = QString(),
                                                  std::optional<qint64> fromMs = std::nullopt,
                                                  std::optional<qint64> toMs = std::nullopt);
  static QCoro::Task<QVariantList> getLinkMessages(QString userId, QString otherUserId, int limit = 300);
  static QCoro::Task<QVariantList> getAttachmentMessages(QString userId, QString otherUserId, int limit = 500);
  static QCoro::Task<> updateMessageStatus(QString userId, QString id);
  // As updateMessageStatus, for the rows of one conversation only.
  static QCoro::Task<> updateMessageStatusInConversation(QString userId, QString otherUserId, QString id);
  static QCoro::Task<> updateMessageContent(QString userId, QString id, QString body, QDateTime editedAt);
  static QCoro::Task<> updateMessageReactions(QString userId, QString id, QVariant reactions);
  static QCoro::Task<> updateMessagePinned(QString userId, QString id, bool pinned, std::optional<QDateTime> pinnedAt,
                                           QString pinnedByUserId);
  static QCoro::Task<> updateMessageAttachment(QString userId, QString id, QVariant attachment);
  static QCoro::Task<> removeMessageRow(QString userId, QString id);
  static QCoro::Task<int> applyExpiryToConversation(QString userId, QString otherUserId, qint64 ttlMs);
  static QCoro::Task<int> clearExpiryForConversation(QString userId, QString otherUserId);
  static QCoro::Task<int> purgeExpiredMessages(QString userId, QString otherUserId, qint64 nowMs);

  // Conversations (in an inbox entry `userId` names the peer), contacts, stars.
  static QCoro::Task<> saveConversation(QString userId, QVariantMap entry);
  static QCoro::Task<> saveConversations(QString userId, QVariantList entries);
  static QCoro::Task<QVariantList> getConversations(QString userId);
  // Every stored conversation's unread count (not only the newest page's),
  // peer → count.
  static QCoro::Task<QHash<QString, int>> getUnreadCounts(QString userId);
  static QCoro::Task<> deleteConversation(QString userId, QString otherUserId);
  static QCoro::Task<> saveContacts(QString ownerUserId, QVariantList contacts);
  static QCoro::Task<QVariantList> getContacts(QString ownerUserId);
  static QCoro::Task<> starMessage(QString userId, QString messageId, QString otherUserId, QVariantMap snapshot);
  static QCoro::Task<> unstarMessage(QString userId, QString messageId);
  static QCoro::Task<QSet<QString>> getStarredMessageIds(QString userId);
  static QCoro::Task<QVariantList> getStarredMessages(QString userId);

  // Outbox of unsent texts. A row is written together with the optimistic
  // message row it shows as, when one is given, in one transaction. Going on
  // the wire makes it "sending" and gives it the next number of its user's
  // sends (wireSeq).
  static QCoro::Task<> outboxEnqueue(QString clientMsgId, QString userId, QString toUserId, QString kind,
                                     QVariantMap payload, QVariantMap message = QVariantMap());
  static QCoro::Task<QVariantList> outboxAll(QString userId, std::optional<QString> state = std::nullopt);
  static QCoro::Task<> outboxSetState(QString clientMsgId, QString state);
  static QCoro::Task<> outboxPutOnWire(QString clientMsgId);
  // Counts one more attempt and gives the new count (0 without a row).
  static QCoro::Task<int> outboxMarkAttempt(QString clientMsgId);
  static QCoro::Task<> outboxRemove(QString clientMsgId);
  // The server took the row: it leaves the outbox, with its optimistic
  // message row unless `keepMessage`, and with `ledger` stays in the ledger
  // of sent texts ({clientMsgId, kind, toUserId, payload, wireSeq}) until
  // the server's history is seen past it. One transaction.
  static QCoro::Task<> outboxMarkSent(QString clientMsgId, QString userId, bool keepMessage, bool ledger);
  // A conversation's ledger, oldest send first.
  static QCoro::Task<QVariantList> outboxLedger(QString userId, QString kind, QString toUserId);
  // The server time (epoch ms) up to which this client has seen the conversation.
  static QCoro::Task<std::optional<qint64>> outboxAnchor(QString userId, QString kind, QString toUserId);

  // What the server's copy of a conversation said, applied at once: rows
  // it holds leave the outbox (with their optimistic message rows), rows it
  // lacks go back to pending, ledger rows it showed go, and the anchor moves
  // on (never back).
  struct OutboxSettlement {
    QStringList delivered;
    QStringList resend;
    QStringList ledgerSeen;
    std::optional<qint64> anchor;
  };
  static QCoro::Task<> outboxSettle(QString userId, QString kind, QString toUserId, OutboxSettlement settlement);

  // AI chat rooms and their turns (keys in camel or Pascal case).
  static QCoro::Task<> saveChatRoom(QVariantMap room);
  static QCoro::Task<> saveChatRooms(QString userId, QVariantList rooms);
  static QCoro::Task<> saveChatMessage(QString roomId, QString userId, QVariantMap message);
  static QCoro::Task<> saveChatMessages(QString roomId, QString userId, QVariantList messages);
  static QCoro::Task<> clearChatRoomMessages(QString roomId);
  static QCoro::Task<QVariantList> getChatRooms(QString userId);
  // The same rooms for a list of them: each carries only the first of its
  // newest turns (the one getChatRooms would give first), or none.
  static QCoro::Task<QVariantList> getChatRoomSummaries(QString userId);
  // The room's newest turns, oldest first.
  static QCoro::Task<QVariantList> getChatMessages(QString roomId);
  static QCoro::Task<> deleteChatRoom(QString roomId);
  static QCoro::Task<> clearChatRooms(QString userId);
};
