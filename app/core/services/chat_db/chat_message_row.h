#pragma once

// One stored direct message as the conversation views read it: copied
// column by column from the statement it was stepped in, with the stored
// types. Times are epoch milliseconds; a null text is a NULL column, an
// empty one an empty text. Attachment and reactions keep their stored JSON
// until someone asks for them.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>

class SqliteStatement;

struct ChatMessageRow {
  QString id;
  QString otherUserId;
  QString from;
  QString to;
  QString body;
  QString audio;
  QString type;
  qint64 timestamp = 0;
  bool isDelivered = false;
  bool isRead = false;
  bool isEdited = false;
  std::optional<qint64> editedAt;
  bool isDeleted = false;
  std::optional<qint64> deletedAt;
  QString replyToMessageId;
  QString replyToFromUserId;
  QString replyToBody;
  QString replyToType;
  QString localId;
  QString messageId;
  QString attachment;
  QString reactions;
  bool isPinned = false;
  std::optional<qint64> pinnedAt;
  QString pinnedByUserId;
  std::optional<qint64> expiresAt;
  bool viewOnce = false;
  std::optional<qint64> viewedAt;

  // The select list that read() expects, in its order.
  static const QString& selectColumns();
  // The current row of a statement that selected selectColumns().
  static ChatMessageRow read(const SqliteStatement& statement);

  // The stored attachment record, or null (none, blank or unreadable).
  QVariant attachmentRecord() const;
  // The stored reactions' records; empty when there are none.
  QVariantList reactionRecords() const;

  // The key-value record of the conversation page: times as local ISO text,
  // the reply as a record of its own. Without `withExpiry` the expiry keys
  // are left out.
  QVariantMap toRecord(bool withExpiry = true) const;
  // The page record's value under `key` (with the expiry keys), without
  // making the record; a null value for a key the record has not.
  QVariant recordValue(QStringView key) const;
  // The shorter record of search and shared-media results, with the peer.
  QVariantMap toSearchRecord() const;

  bool operator==(const ChatMessageRow&) const = default;
};
