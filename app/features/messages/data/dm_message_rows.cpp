/*
 * Turns message payloads with varying key names into rows of one shape, and puts such rows into a
 * thread, removes them from it or saves them to the local database. A payload is normalised first,
 * with the thread at hand to supply the text of a quoted message; the row can then be merged into
 * the thread by its key and saved. The thread functions are templates over two kinds of list,
 * plain records and ThreadRow, and small overloads hide the difference between them.
 */
#include "features/messages/data/dm_message_rows.h"

#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/utils/util.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <initializer_list>

namespace {

// An explicit null, not a missing value: the key stays in the row, and when rows are merged it
// replaces an older value.
QVariant null() { return QVariant::fromValue(nullptr); }

// An empty value does not end the search: with "id" empty and "messageId" holding "m7" the result
// is "m7". The order of the keys is their priority.
QString firstNonEmptyText(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = DmRow::text(m.value(QLatin1String(key)));
    if (!text.isEmpty()) return text;
  }
  return {};
}

QVariant textOrNull(const QVariantMap& m, std::initializer_list<const char*> keys) {
  const QVariant v = DmRow::firstPresent(m, keys);
  return DmRow::isPresent(v) ? QVariant(DmRow::text(v)) : null();
}

// A map as is, a JSON text of an object decoded; anything else is empty.
QVariantMap asMap(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  if (value.typeId() == QMetaType::QVariantHash) {
    // A hash is copied entry by entry, so that the readers below deal with one map type only.
    QVariantMap map;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
    return map;
  }
  if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject().toVariantMap();
  if (value.typeId() == QMetaType::QString) {
    // Text that is not JSON, or is a JSON array, falls through to the empty map.
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (doc.isObject()) return doc.object().toVariantMap();
  }
  return {};
}

// A row of a thread as a record, or the thread's own row.
QVariantMap rowOf(const QVariant& item) { return item.toMap(); }
// The ThreadRow overloads return references, so walking a thread does not copy its rows; a
// reference is good only as long as the row stays in the list.
const ThreadRow& rowOf(const ThreadRow& row) { return row; }
const QVariantMap& recordOf(const QVariantMap& row) { return row; }
const QVariantMap& recordOf(const ThreadRow& row) { return row.toMap(); }
QVariant firstPresentOf(const QVariantMap& row, std::initializer_list<const char*> keys) {
  return DmRow::firstPresent(row, keys);
}

QString timestampText(const QVariant& value) {
  // A payload without a time gets the current one, so its row sorts as new. A time that is present
  // but unreadable becomes the epoch instead and sorts as the oldest.
  if (!DmRow::isPresent(value)) return Clock::instance().nowUtc().toLocalTime().toString(Qt::ISODateWithMs);
  const QDateTime time = dmMessageTimestamp(value);
  // Epoch milliseconds are written as local time; a parsed text keeps its zone.
  const bool fromNumber = DmRow::isNumber(value) ||
                          (value.typeId() == QMetaType::QString &&
                           DmRow::parseDecimal(Util::trimUnicode(value.toString())).has_value());
  // Qt writes local time without a zone designator, and dmMessageTimestamp reads such text as
  // local time again, so the moment survives. At two hours ahead of UTC, 0 becomes
  // "1970-01-01T02:00:00.000".
  if (fromNumber) return time.toLocalTime().toString(Qt::ISODateWithMs);
  return time.toString(Qt::ISODateWithMs);
}

}  // namespace

QString dmExtractMessageId(const QVariantMap& p) {
  return firstNonEmptyText(p, {"id", "Id", "messageId", "MessageId", "messageID", "MessageID"});
}

// The user names come last because they are the least specific: with "from" = "a" and "userId" =
// "b" this gives "a" while dmExtractRecipientId gives "b". A payload with "userId" alone gives
// that id for both.
QString dmExtractUserId(const QVariantMap& p) {
  return firstNonEmptyText(p, {"from", "From", "sender", "Sender", "reader", "Reader", "readerId", "ReaderId",
                               "userId", "UserId"});
}

QString dmExtractRecipientId(const QVariantMap& p) {
  return firstNonEmptyText(p, {"to", "To", "recipient", "Recipient", "recipientId", "RecipientId", "userId", "UserId",
                               "peerId", "PeerId", "otherUserId", "OtherUserId"});
}

namespace {

// The record's value of the first of `keys` present in the row.
QVariant firstPresentOf(const ThreadRow& row, std::initializer_list<const char*> keys) {
  // Same rule as DmRow::firstPresent, so findMessageText behaves alike for both kinds of thread.
  for (const char* key : keys)
    if (QVariant v = row.value(QLatin1String(key)); DmRow::isPresent(v)) return v;
  return {};
}

template <typename Thread>
QString findMessageText(const Thread& thread, const QString& id) {
  if (id.isEmpty()) return {};
  for (const auto& item : thread) {
    const auto& row = rowOf(item);
    const QString rowId = DmRow::text(firstPresentOf(row, {"id", "messageId"}));
    if (rowId.isEmpty() || rowId != id) continue;
    const QString text = Util::trimUnicode(DmRow::text(firstPresentOf(row, {"body", "text", "message"})));
    // A matching row without text does not end the search, since a later row may carry the same
    // id; a message with no text at all gives an empty result.
    if (!text.isEmpty()) return text;
  }
  return {};
}

// The reply of a payload; `replyText` finds the text of a message by its id.
template <typename Thread>
QVariant replyPayload(const QVariantMap& payload, const Thread& thread) {
  const QVariant value = DmRow::firstPresent(payload, {"reply", "replyTo"});
  // Only a reply that is already a map counts; unlike the payload itself, a reply given as JSON
  // text is not decoded and gives null.
  if (value.typeId() != QMetaType::QVariantMap) return null();
  const QVariantMap reply = value.toMap();
  const QString id = DmRow::text(DmRow::firstPresent(reply, {"id", "replyToMessageId"}));
  // A reply has to name its message: without an id there is nothing to point to or look up.
  if (id.isEmpty()) return null();
  QString body = Util::trimUnicode(DmRow::text(DmRow::firstPresent(reply, {"text", "body", "message", "sendMessage"})));
  // The reply's own text has priority, and the thread is searched only when it is blank. If the
  // quoted message is not in the thread either, the body stays empty.
  if (body.isEmpty()) body = findMessageText(thread, id);
  const QString type = DmRow::text(DmRow::firstPresent(reply, {"type", "kind"})).toLower();
  return QVariantMap{{"id", id},
                     {"from", DmRow::text(DmRow::firstPresent(reply, {"from", "sender", "senderId"}))},
                     {"body", body},
                     {"type", type.isEmpty() ? messageKindName(MessageKind::text) : type}};
}

}  // namespace

QString dmFindMessageTextById(const QVariantList& thread, const QString& id) { return findMessageText(thread, id); }

QString dmFindMessageTextById(const QList<ThreadRow>& thread, const QString& id) { return findMessageText(thread, id); }

QVariant dmExtractReplyPayload(const QVariantMap& payload, const QVariantList& thread) {
  return replyPayload(payload, thread);
}

// The first name that is present decides, even when its text trims to nothing; dmMessageKey
// differs here, as it moves on to the next id.
QString dmResolveMessageIdentifier(const QVariantMap& row) {
  // Read for every row each time a conversation changes: the names are made once.
  static const QString messageId = QStringLiteral("messageId");
  static const QString id = QStringLiteral("id");
  for (const QString* name : {&messageId, &id}) {
    const auto it = row.constFind(*name);
    if (it != row.constEnd() && DmRow::isPresent(*it)) return Util::trimUnicode(DmRow::text(*it));
  }
  return QString();
}

QString dmResolveMessageIdentifier(const ThreadRow& row) {
  for (const char* name : {"messageId", "id"})
    if (const QVariant v = row.value(QLatin1String(name)); DmRow::isPresent(v)) return Util::trimUnicode(DmRow::text(v));
  return QString();
}

namespace {

template <typename Thread>
QVariantMap normalizePayload(const QVariant& input, const Thread& thread) {
  const QVariantMap p = asMap(input);
  const QString id = dmExtractMessageId(p);
  // Whichever of the four names carries the audio, the row holds it under dmAudioKey.
  const QVariant audio = DmRow::firstPresent(p, {dmAudioKey, dmVoiceAudioKey, dmVoiceBase64Key, dmAudioBase64Key});
  std::optional<ChatAttachment> attachment;
  const QVariant attachmentValue = DmRow::firstPresent(p, {"attachment", "Attachment"});
  if (DmRow::isPresent(attachmentValue)) {
    const QVariantMap map = asMap(attachmentValue);
    // An attachment value that decodes to no entries is ignored, and the message then takes its
    // kind from the payload's own naming.
    if (!map.isEmpty()) attachment = ChatAttachment::fromWire(map);
  }
  // The kind is named here, for every reader after: a kind this client does
  // not know keeps its name, in lower case.
  QString type;
  // An empty audio string does not make a voice message. Real audio outranks an attachment, and
  // both outrank the kind the payload names.
  const bool voice = DmRow::isPresent(audio) && !(audio.typeId() == QMetaType::QString && audio.toString().isEmpty());
  if (voice) type = messageKindName(MessageKind::voice);
  else if (attachment) type = messageKindName(MessageKind::attachment);
  else type = DmRow::text(DmRow::firstPresent(p, {"kind", "type"})).toLower();
  if (type.isEmpty()) type = messageKindName(MessageKind::text);
  // A flag that is present is kept as it came, without conversion to bool; a missing one is false.
  const auto flag = [&](const char* key) {
    const QVariant v = p.value(QLatin1String(key));
    return DmRow::isPresent(v) ? v : QVariant(false);
  };
  const QVariant pinned = DmRow::firstPresent(p, {"isPinned", "IsPinned"});

  // The id is stored under both "id" and "messageId", so readers of either name find it.
  // "isPinned" is stricter than the other flags: only a real bool true counts, so a number 1 gives
  // false.
  QVariantMap row{
      {"id", id},
      {"from", dmExtractUserId(p)},
      {"to", dmExtractRecipientId(p)},
      {"body", DmRow::text(DmRow::firstPresent(p, {"body", "text"}))},
      {dmAudioKey, DmRow::isPresent(audio) ? audio : null()},
      {"type", type},
      {"timestamp",
       timestampText(DmRow::firstPresent(p, {"timestamp", "Timestamp", "createdDate", "CreatedDate", "sentAt", "SentAt"}))},
      {"isDelivered", flag("isDelivered")},
      {"isRead", flag("isRead")},
      {"isEdited", flag("isEdited")},
      {"isDeleted", flag("isDeleted")},
      {"reply", replyPayload(p, thread)},
      {"messageId", id},
      {"fromName", textOrNull(p, {"fromName", "FromName", "senderName", "SenderName"})},
      {"fromEmail", textOrNull(p, {"fromEmail", "FromEmail"})},
      {"fromPictureUrl", textOrNull(p, {"fromPictureUrl", "FromPictureUrl"})},
      {"reactions", dmParseReactions(DmRow::firstPresent(p, {"reactions", "Reactions"}))},
      {"isPinned", pinned.typeId() == QMetaType::Bool && pinned.toBool()},
      {"pinnedAt", textOrNull(p, {"pinnedAt", "PinnedAt"})},
      {"pinnedByUserId", textOrNull(p, {"pinnedByUserId", "PinnedByUserId"})},
  };
  // Set only when there is one; without it this step adds nothing to the row.
  if (attachment) MessageRow::setAttachment(row, attachment->toMap());
  return row;
}

template <typename Thread>
void insertOrUpdate(Thread& thread, const QVariantMap& row, QSet<QString>* entering) {
  // Rows match by dmMessageKey alone. The row must therefore carry the same id as the one it
  // updates, or it is added as a new message.
  const QString key = dmMessageKey(row);
  for (auto& item : thread) {
    if (dmMessageKey(rowOf(item)) != key) continue;
    QVariantMap merged = recordOf(rowOf(item));
    // Values of the new row win, nulls included, while keys only the old row has, such as a
    // "localId", stay. The row keeps its place in the list even if its time changed.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) merged.insert(it.key(), it.value());
    item = merged;
    return;
  }
  // Only a key that was not in the thread is reported, so an update never counts as entering; the
  // set may be null.
  if (entering) entering->insert(key);
  // The new row goes to the front whatever its time; nothing is sorted here, so an older message
  // has to be placed by the caller.
  thread.prepend(row);
}

// The first id of "messageId", "id", "localId" that is not empty.
QString ownId(const QVariant& item) {
  // There is no fallback to sender and time as in dmMessageKey: a row without any id gives an
  // empty text and is never removed.
  const QVariantMap row = item.toMap();
  for (const char* key : {"messageId", "id", "localId"}) {
    QString own = Util::trimUnicode(DmRow::text(row.value(QLatin1String(key))));
    if (!own.isEmpty()) return own;
  }
  return {};
}

QString ownId(const ThreadRow& row) {
  for (QString own : {row.messageId(), row.id(), row.localId()})
    if (!own.isEmpty()) return own;
  return {};
}

template <typename Thread>
bool removeMessage(Thread& thread, const QString& rawId) {
  const QString id = Util::trimUnicode(rawId);
  if (id.isEmpty()) return false;
  const auto before = thread.size();
  // A row is known by its first id only: one with "messageId" "m1" and "localId" "local-1" goes
  // for "m1" but not for "local-1". Every row with that id is removed, and the result tells
  // whether there was one.
  thread.removeIf([&](const auto& item) {
    const QString own = ownId(item);
    return !own.isEmpty() && own == id;
  });
  return thread.size() != before;
}

}  // namespace

// The thread is only read, to find the text of a quoted message; adding the row to it is a
// separate call.
QVariantMap dmNormalizeMessagePayload(const QVariant& input, const QVariantList& thread) {
  return normalizePayload(input, thread);
}

QVariantMap dmNormalizeMessagePayload(const QVariant& input, const QList<ThreadRow>& thread) {
  return normalizePayload(input, thread);
}

void dmInsertOrUpdateMessage(QVariantList& thread, const QVariantMap& row, QSet<QString>* entering) {
  insertOrUpdate(thread, row, entering);
}

void dmInsertOrUpdateMessage(QList<ThreadRow>& thread, const QVariantMap& row, QSet<QString>* entering) {
  insertOrUpdate(thread, row, entering);
}

bool dmRemoveMessage(QVariantList& thread, const QString& id) { return removeMessage(thread, id); }

bool dmRemoveMessage(QList<ThreadRow>& thread, const QString& id) { return removeMessage(thread, id); }

// Both arguments are taken by value, so they outlive the suspensions below and the row can be
// changed without touching the caller's. Database failures end here; the caller is not told of
// them.
QCoro::Task<> dmPersistMessageLocally(QString userId, QVariantMap row) {
  if (userId.isEmpty()) co_return;
  const QString from = DmRow::text(row.value(QStringLiteral("from")));
  const QString to = DmRow::text(row.value(QStringLiteral("to")));
  // One known side is enough; a row with neither cannot be assigned to a conversation.
  if (from.isEmpty() && to.isEmpty()) co_return;
  const QString localId = DmRow::text(row.value(QStringLiteral("localId")));
  const QString serverId = dmResolveMessageIdentifier(row);
  // A row that had its id only under "id" now has it under "messageId" too.
  row.insert(QStringLiteral("messageId"), serverId);
  // Once the server's id is known, the copy saved under the client id must go, or the message
  // would be stored twice: with "local-5" and "m9" the row "local-5" is removed and "m9" saved.
  // While both ids are equal there is nothing to replace.
  if (!localId.isEmpty() && !serverId.isEmpty() && localId != serverId) {
    try {
      co_await ChatLocalDb::removeMessageRow(userId, localId);
    } catch (...) {
      // The save below files the row under its client id again, so nothing is lost.
    }
  }
  try {
    co_await ChatLocalDb::saveMessage(userId, row);
  } catch (...) {
    // A cache: the row stays on screen and comes again with the next sync.
  }
}
